#pragma once

#include <dbus/dbus.h>

#include <utility>

#include "common/Error.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ClientChannel.h"
#include "poolbridge/impl/DBusOwners.h"
#include "poolbridge/impl/MessageWriter.h"

namespace DuravOd::Impl {

// Builds the call's message; a null message is an error at the call's own line.
Common::Error NewMethodCall(const CallSite& call, const char* path, MessagePtr& message) noexcept;

// Turns a writer's problem into an error at the call's own lines; success when it has none.
Common::Error CheckArguments(const CallSite& call, MessageWriter& writer) noexcept;

// Refuses a message larger than the bus takes, which would cost the client its connection.
Common::Error CheckMessageSize(const ClientChannel& channel, const CallSite& call,
                               DBusMessage* message, const MessageWriter& writer) noexcept;

// Sends `message` and waits for the reply as long as the client's timeout for the call says;
// on success `reply` holds it and `arguments` stands on its first value.
Common::Error SendAndOpenReply(const ClientChannel& channel, const CallSite& call,
                               DBusMessage* message, MessagePtr& reply,
                               DBusMessageIter& arguments) noexcept;

// The frame every operation follows: build, append, send, convert a D-Bus error, reject a
// reply without arguments, read. The reply and then the message are released on every path.
// Object paths must be validated before this is called.
template <typename Append, typename Read>
Common::Error CallMethod(const ClientChannel& channel, const CallSite& call, const char* path,
                         Append&& append, Read&& read) {
    MessagePtr message;
    if (Common::Error result = NewMethodCall(call, path, message); result.Failed()) {
        return result;
    }
    {
        MessageWriter writer(message.get());
        append(writer);
        if (Common::Error result = CheckArguments(call, writer); result.Failed()) {
            return result;
        }
        if (Common::Error result = CheckMessageSize(channel, call, message.get(), writer);
            result.Failed()) {
            return result;
        }
    }
    MessagePtr reply;
    DBusMessageIter arguments;
    if (Common::Error result = SendAndOpenReply(channel, call, message.get(), reply, arguments);
        result.Failed()) {
        return result;
    }
    return read(arguments);
}

// The frame on a bare connection, with the default timeouts.
template <typename Append, typename Read>
Common::Error CallMethod(DBusConnection* connection, const CallSite& call, const char* path,
                         Append&& append, Read&& read) {
    return CallMethod(ClientChannel{.connection = connection, .timeouts = CallTimeouts{}}, call,
                      path, std::forward<Append>(append), std::forward<Read>(read));
}

inline void NoArguments(MessageWriter& /*writer*/) {}

}  // namespace DuravOd::Impl
