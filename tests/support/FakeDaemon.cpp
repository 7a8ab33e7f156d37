// SPDX-License-Identifier: MIT
#include "support/FakeDaemon.h"

#include <stdexcept>

namespace TestSupport {
namespace {

constexpr int PollMs = 10;
constexpr const char BadScriptError[] = "org.poolbridge.Test.Error.BadScript";

std::string TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Every reader gets a copy of its own: libdbus fills caches inside a message while reading it,
// so one message must not be read by two threads.
std::shared_ptr<DBusMessage> CopyOf(DBusMessage* message) {
    return ShareMessage(dbus_message_copy(message));
}

ReceivedCall Describe(DBusMessage* call) {
    return {TextOrEmpty(dbus_message_get_sender(call)),
            TextOrEmpty(dbus_message_get_destination(call)),
            TextOrEmpty(dbus_message_get_path(call)),
            TextOrEmpty(dbus_message_get_interface(call)),
            TextOrEmpty(dbus_message_get_member(call)),
            TextOrEmpty(dbus_message_get_signature(call)),
            CopyOf(call)};
}

ReceivedCall WithOwnCopy(ReceivedCall call) {
    call.message = CopyOf(call.message.get());
    return call;
}

ScriptedReply NoScriptedReply(const ReceivedCall&) {
    return ScriptedReply::Error("org.freedesktop.DBus.Error.Failed", "no scripted reply");
}

void CloseAndRelease(DBusConnection* connection) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace

ScriptedReply ScriptedReply::Return(std::vector<Value> values) {
    ScriptedReply reply(Kind::Return);
    reply.values_ = std::move(values);
    return reply;
}

ScriptedReply ScriptedReply::Error(std::string name, std::string message) {
    ScriptedReply reply(Kind::Error);
    reply.errorName_ = std::move(name);
    reply.errorMessage_ = std::move(message);
    return reply;
}

ScriptedReply ScriptedReply::NoReplyAndExit() {
    return ScriptedReply(Kind::NoReplyAndExit);
}

ScriptedReply ScriptedReply::After(std::chrono::milliseconds delay) const {
    ScriptedReply delayed = *this;
    delayed.delay_ = delay;
    return delayed;
}

FakeDaemon::FakeDaemon(const std::string& busAddress, const std::string& busName)
    : responder_(NoScriptedReply) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(busAddress.c_str(), &error);
    if (connection_ != nullptr) {
        dbus_connection_set_exit_on_disconnect(connection_, FALSE);
        if (dbus_bus_register(connection_, &error)) {
            int owned = dbus_bus_request_name(connection_, busName.c_str(),
                                              DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
            if (owned == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
                uniqueName_ = dbus_bus_get_unique_name(connection_);
                thread_ = std::thread(&FakeDaemon::Run, this);
                return;
            }
        }
    }
    std::string problem = "fake daemon could not own " + busName + " on " + busAddress;
    if (dbus_error_is_set(&error)) {
        problem += std::string(": ") + error.name + ": " + TextOrEmpty(error.message);
    }
    dbus_error_free(&error);
    if (connection_ != nullptr) {
        CloseAndRelease(connection_);
    }
    throw std::runtime_error(problem);
}

FakeDaemon::~FakeDaemon() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    CloseAndRelease(connection_);
}

void FakeDaemon::Queue(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void FakeDaemon::SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void FakeDaemon::HoldReplies(std::string member, size_t count) {
    std::lock_guard lock(mutex_);
    heldMember_ = std::move(member);
    heldUntil_ = count;
    heldSeen_ = 0;
}

bool FakeDaemon::HoldOrRelease(DBusMessage* call, const ReceivedCall& received,
                               const ScriptedReply& reply) {
    std::vector<std::pair<std::shared_ptr<DBusMessage>, ScriptedReply>> release;
    {
        std::lock_guard lock(mutex_);
        if (heldUntil_ == 0 || received.member != heldMember_) {
            return false;
        }
        ++heldSeen_;
        if (heldSeen_ < heldUntil_) {
            dbus_message_ref(call);
            held_.emplace_back(ShareMessage(call), reply);
            return true;
        }
        heldUntil_ = 0;
        release.swap(held_);
    }
    for (const auto& [heldCall, heldReply] : release) {
        Send(heldCall.get(), heldReply);
    }
    return false;
}

std::vector<ReceivedCall> FakeDaemon::Calls() const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedCall> copies;
    for (const ReceivedCall& call : calls_) {
        copies.push_back(WithOwnCopy(call));
    }
    return copies;
}

size_t FakeDaemon::CallCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

bool FakeDaemon::WaitForCalls(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

std::vector<std::string> FakeDaemon::ScriptProblems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

void FakeDaemon::Run() {
    while (!exited_.load()) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        if (!dbus_connection_read_write(connection_, PollMs)) {
            exited_.store(true);
            break;
        }
        while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
            if (!exited_.load() &&
                dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                Answer(message);
            }
            dbus_message_unref(message);
        }
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_; });
}

void FakeDaemon::Answer(DBusMessage* call) {
    ReceivedCall received = Describe(call);
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(WithOwnCopy(received));
    }
    changed_.notify_all();
    ScriptedReply reply = NextReply(received);
    if (!Pause(reply.delay())) {
        return;
    }
    if (reply.kind() == ScriptedReply::Kind::NoReplyAndExit) {
        // Set before closing: the caller may see its NoReply the moment the connection goes.
        exited_.store(true);
        dbus_connection_close(connection_);
        return;
    }
    if (!dbus_message_get_no_reply(call) && !HoldOrRelease(call, received, reply)) {
        Send(call, reply);
    }
}

ScriptedReply FakeDaemon::NextReply(const ReceivedCall& call) {
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            ScriptedReply next = std::move(queue_.front());
            queue_.pop_front();
            return next;
        }
        responder = responder_;
    }
    try {
        return responder(call);
    } catch (const std::exception& problem) {
        std::lock_guard lock(mutex_);
        problems_.push_back(std::string("responder threw: ") + problem.what());
        return ScriptedReply::Error(BadScriptError, problem.what());
    }
}

bool FakeDaemon::Pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void FakeDaemon::Send(DBusMessage* call, const ScriptedReply& reply) {
    OwnedMessage answer;
    std::string problem;
    if (reply.kind() == ScriptedReply::Kind::Error) {
        if (!dbus_validate_error_name(reply.errorName().c_str(), nullptr) ||
            !dbus_validate_utf8(reply.errorMessage().c_str(), nullptr)) {
            problem = "invalid error reply " + reply.errorName();
        } else {
            answer.reset(dbus_message_new_error(call, reply.errorName().c_str(),
                                                reply.errorMessage().c_str()));
        }
    } else {
        answer.reset(dbus_message_new_method_return(call));
        try {
            AppendValues(answer.get(), reply.values());
        } catch (const std::exception& refused) {
            problem = refused.what();
        }
    }
    if (!problem.empty()) {
        {
            std::lock_guard lock(mutex_);
            problems_.push_back(problem);
        }
        answer.reset(
            dbus_message_new_error(call, BadScriptError, "the scripted reply was refused"));
    }
    if (answer != nullptr) {
        dbus_connection_send(connection_, answer.get(), nullptr);
        dbus_connection_flush(connection_);
    }
}

}  // namespace TestSupport
