// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The far end of a real libdbus connection, without a bus: a thread of the fuzzer reads the
// calls the library sends and answers each with the next of the answers it was given (and with
// a D-Bus error once they run out), so the library reads them through its whole call frame,
// its pipelined calls included. The connection's authentication is answered in advance.
class LoopbackPeer {
  public:
    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    DBusConnection* Connection() const { return connection_; }

    // Makes `replies` the answers to the next calls sent on the connection, in order. False,
    // with nothing queued, when one cannot answer a call: a message that is neither a method
    // return nor an error, or one that carries file descriptors; or when together they are too
    // large to wait in the socket.
    bool AnswerNextCalls(const std::vector<DBusMessage*>& replies);

    // After an operation: forgets the answers no call took, and starts over on a fresh
    // connection when libdbus gave this one up.
    void AfterCall();

  private:
    void Open();
    void Close();
    void Serve();
    // Answers every whole call in `received_`; false when the socket has closed.
    bool ReadCalls();

    int socket_ = -1;
    int stopReader_ = -1;
    int stopWriter_ = -1;
    DBusConnection* connection_ = nullptr;
    std::thread server_;

    std::mutex lock_;
    // Marshalled answers whose reply serial is a placeholder, patched when the call is read.
    std::deque<std::string> answers_;
    // The answer to a call beyond those: org.freedesktop.DBus.Error.Failed.
    std::string fallback_;

    // The serving thread's own.
    bool authenticated_ = false;
    std::string received_;
};
