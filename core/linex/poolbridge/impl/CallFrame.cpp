#include "poolbridge/impl/CallFrame.h"

#include "common/ErrorRecords.h"
#include "poolbridge/impl/DBusErrorRecord.h"

namespace DuravOd::Impl {
namespace {

// The client never dispatches: a blocking call takes only its own reply, and everything else
// libdbus read meanwhile (the bus's NameAcquired, signals and calls other peers sent to this
// connection, late replies to calls that timed out) would stay queued, with any file
// descriptors it carries, until the connection is closed. Once the queue reaches libdbus's
// limit the connection stops reading, and every later call times out.
void DiscardUnawaitedMessages(DBusConnection* connection) noexcept {
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
        dbus_message_unref(message);
    }
}

}  // namespace

Common::Error NewMethodCall(const CallSite& call, const char* path, MessagePtr& message) noexcept {
    message.reset(dbus_message_new_method_call(StratisBusName, path, call.interface, call.member));
    if (message == nullptr) {
        return Common::MakeError(Common::OutOfMemory,
                                 CallLocation(call, &CallSite::messageFailedLine));
    }
    return Common::SuccessError;
}

Common::Error CheckArguments(const CallSite& call, MessageWriter& writer) noexcept {
    switch (writer.status()) {
        case MessageWriter::Status::Ok:
            return Common::SuccessError;
        case MessageWriter::Status::InvalidText:
            return MakeDBusError(CallLocation(call, &CallSite::invalidTextLine),
                                 writer.textError());
        case MessageWriter::Status::OutOfMemory:
            break;
    }
    return Common::MakeError(Common::OutOfMemory, CallLocation(call, &CallSite::appendFailedLine));
}

Common::Error SendAndOpenReply(DBusConnection* connection, const CallSite& call,
                               DBusMessage* message, MessagePtr& reply,
                               DBusMessageIter& arguments) noexcept {
    auto callFailed = CallLocation(call, &CallSite::callFailedLine);
    if (connection == nullptr) {
        return Common::MakeError(Common::DBusFailure, callFailed);
    }
    DBusError error;
    dbus_error_init(&error);
    reply.reset(
        dbus_connection_send_with_reply_and_block(connection, message, call.timeoutMs, &error));
    DiscardUnawaitedMessages(connection);
    if (dbus_error_is_set(&error)) {
        return MakeDBusError(callFailed, error);
    }
    if (reply == nullptr) {
        return Common::MakeError(Common::DBusFailure, callFailed);
    }
    if (!dbus_message_iter_init(reply.get(), &arguments)) {
        return Common::MakeError(Common::UnexpectedReply,
                                 CallLocation(call, &CallSite::noArgumentsLine));
    }
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
