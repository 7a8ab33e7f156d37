// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <utility>

#include "common/Error.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/CallTemplates.h"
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

// Builds the call's message and appends its arguments: NewMethodCall, `append`, the writer's
// and the size checks.
template <typename Append>
Common::Error BuildCall(const ClientChannel& channel, const CallSite& call, const char* path,
                        Append&& append, MessagePtr& message) {
    if (Common::Error result = NewMethodCall(call, path, message); result.Failed()) {
        return result;
    }
    MessageWriter writer(message.get());
    append(writer);
    if (Common::Error result = CheckArguments(call, writer); result.Failed()) {
        return result;
    }
    return CheckMessageSize(channel, call, message.get(), writer);
}

// A copy of `kept`, the message of a call with fixed arguments; a failed copy is an error at the
// line of a message that could not be built.
Common::Error CopyCall(const CallSite& call, DBusMessage* kept, MessagePtr& message) noexcept;

// Sends the built call and reads the reply. The reply and then the message are released on
// every path.
template <typename Read>
Common::Error SendAndRead(const ClientChannel& channel, const CallSite& call,
                          const MessagePtr& message, Read&& read) {
    MessagePtr reply;
    DBusMessageIter arguments;
    if (Common::Error result = SendAndOpenReply(channel, call, message.get(), reply, arguments);
        result.Failed()) {
        return result;
    }
    return read(arguments);
}

// The frame every operation follows: build, append, send, convert a D-Bus error, reject a
// reply without arguments, read. Object paths must be validated before this is called.
template <typename Append, typename Read>
Common::Error CallMethod(const ClientChannel& channel, const CallSite& call, const char* path,
                         Append&& append, Read&& read) {
    MessagePtr message;
    if (Common::Error result =
            BuildCall(channel, call, path, std::forward<Append>(append), message);
        result.Failed()) {
        return result;
    }
    return SendAndRead(channel, call, message, std::forward<Read>(read));
}

// The frame for a call whose path and arguments never change for `call`: the message is built
// once per client, with the same errors as CallMethod's, and every call sends a copy of it.
template <typename Append, typename Read>
Common::Error CallFixedMethod(const ClientChannel& channel, const CallSite& call, const char* path,
                              Append&& append, Read&& read) {
    if (channel.templates == nullptr) {
        return CallMethod(channel, call, path, std::forward<Append>(append),
                          std::forward<Read>(read));
    }
    DBusMessage* kept = channel.templates->Find(call);
    if (kept == nullptr) {
        MessagePtr built;
        if (Common::Error result =
                BuildCall(channel, call, path, std::forward<Append>(append), built);
            result.Failed()) {
            return result;
        }
        kept = channel.templates->Keep(call, std::move(built));
    }
    MessagePtr message;
    if (Common::Error result = CopyCall(call, kept, message); result.Failed()) {
        return result;
    }
    return SendAndRead(channel, call, message, std::forward<Read>(read));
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
