#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

// The far end of a real libdbus connection, driven from the fuzzer's own thread: the reply to
// the next call is written into the socket before the call is made, so the library's blocking
// call finds it waiting and reads it through its whole call frame. The connection's
// authentication is answered in advance the same way. No bus and no second thread.
class LoopbackPeer {
  public:
    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    DBusConnection* Connection() const { return connection_; }

    // Queues `reply` as the answer to the next call sent on the connection. False, with nothing
    // queued, for what cannot answer a call: a message that is neither a method return nor an
    // error, one that carries file descriptors, or one too large to wait in the socket.
    bool AnswerNextCall(DBusMessage* reply);

    // After a call: reads what the connection sent, checks that it was the one call the answer
    // was meant for, and starts over on a fresh connection when libdbus gave this one up.
    void AfterCall();

  private:
    void Open();
    void Close();
    // Reads everything the client has written so far; false when the socket has closed.
    bool DrainClient(std::string& into);

    int listener_ = -1;
    int socket_ = -1;
    DBusConnection* connection_ = nullptr;
    // The serial libdbus gives the next message the connection sends.
    uint32_t nextSerial_ = 1;
    bool answered_ = false;
    bool authenticated_ = false;
    std::string received_;
};
