// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/DBusValue.h"

namespace TestSupport {

// A method call as the fake daemon received it.
struct ReceivedCall {
    std::string sender, destination, path, interface, member, signature;
    // A copy of the call, owned by the record: read it with ReadValues or an iterator.
    std::shared_ptr<DBusMessage> message;

    std::vector<Value> Arguments() const { return ReadValues(message.get()); }
};

// How the fake daemon answers one call.
class ScriptedReply {
  public:
    enum class Kind { Return, Error, NoReplyAndExit };

    // A method return with these arguments (none for an empty vector).
    static ScriptedReply Return(std::vector<Value> values = {});
    static ScriptedReply Error(std::string name, std::string message);
    // Sends nothing and closes the daemon's connection: the bus answers the caller with
    // org.freedesktop.DBus.Error.NoReply at once, and the name is free again.
    static ScriptedReply NoReplyAndExit();
    // The same reply, sent only after `delay`.
    ScriptedReply After(std::chrono::milliseconds delay) const;

    Kind kind() const { return kind_; }
    const std::vector<Value>& values() const { return values_; }
    const std::string& errorName() const { return errorName_; }
    const std::string& errorMessage() const { return errorMessage_; }
    std::chrono::milliseconds delay() const { return delay_; }

  private:
    explicit ScriptedReply(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::vector<Value> values_;
    std::string errorName_, errorMessage_;
    std::chrono::milliseconds delay_{0};
};

// A stand-in for the Stratis daemon: owns a bus name on the given bus with a private libdbus
// connection of its own and answers every method call on its own thread, with the next queued
// reply, else the responder. The responder starts as an error
// "org.freedesktop.DBus.Error.Failed" "no scripted reply". Every call is recorded before it is
// answered. The connection is used only by the daemon's thread.
class FakeDaemon {
  public:
    using Responder = std::function<ScriptedReply(const ReceivedCall&)>;

    // Throws std::runtime_error when it cannot connect or own `busName`.
    explicit FakeDaemon(const std::string& busAddress,
                        const std::string& busName = "org.storage.stratis1");
    ~FakeDaemon();
    FakeDaemon(const FakeDaemon&) = delete;
    FakeDaemon& operator=(const FakeDaemon&) = delete;

    void Queue(ScriptedReply reply);
    // Answers the calls for which nothing is queued. Runs on the daemon's thread.
    void SetResponder(Responder responder);

    // Keeps the replies to calls of `member` unsent until `count` such calls have arrived, then
    // sends them in order: a client that waits for each reply before its next call never
    // gets them.
    void HoldReplies(std::string member, size_t count);

    std::vector<ReceivedCall> Calls() const;
    size_t CallCount() const;
    // True once at least `count` calls have arrived.
    bool WaitForCalls(size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // True after a NoReplyAndExit reply or after the bus went away.
    bool Exited() const { return exited_.load(); }
    // Problems with scripted replies (a value libdbus refuses); such a call got an error reply.
    std::vector<std::string> ScriptProblems() const;
    const std::string& UniqueName() const { return uniqueName_; }

  private:
    void Run();
    void Answer(DBusMessage* call);
    ScriptedReply NextReply(const ReceivedCall& call);
    bool Pause(std::chrono::milliseconds delay);
    void Send(DBusMessage* call, const ScriptedReply& reply);
    // True when the reply was kept back for later; sends those held once enough calls came.
    bool HoldOrRelease(DBusMessage* call, const ReceivedCall& received, const ScriptedReply& reply);

    DBusConnection* connection_ = nullptr;
    std::string uniqueName_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<ScriptedReply> queue_;
    Responder responder_;
    std::vector<ReceivedCall> calls_;
    std::vector<std::string> problems_;
    std::string heldMember_;
    size_t heldUntil_ = 0;
    size_t heldSeen_ = 0;
    std::vector<std::pair<std::shared_ptr<DBusMessage>, ScriptedReply>> held_;
    bool stopping_ = false;
    std::atomic<bool> exited_{false};
    std::thread thread_;
};

}  // namespace TestSupport
