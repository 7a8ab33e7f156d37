// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "common/Error.h"
#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/CallTimeouts.h"
#include "poolbridge/impl/ClientChannel.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusOwners.h"

namespace DuravOd::Impl {

// Calls of one kind sent without waiting for each other's replies, on the caller's thread and
// with no main loop: the client reads its connection itself and takes each reply as it comes.
// Each call must be answered within the client's timeout for it, counted on the monotonic
// clock from its own send, as a single call would be, whatever signals the process receives. At
// most `Window` calls are unanswered at a time, well inside the bus's limit on the replies one
// connection may await (128 on a system bus).
class PipelinedCalls {
  public:
    static constexpr std::size_t Window = 64;

    PipelinedCalls(const ClientChannel& channel, const CallSite& call) noexcept
        : connection_(channel.connection),
          call_(call),
          timeoutMs_(EffectiveTimeoutMs(call.changesState ? channel.timeouts.changeMs
                                                          : channel.timeouts.queryMs)) {}

    [[nodiscard]] bool Full() const noexcept { return awaited_.size() >= Window; }
    [[nodiscard]] bool Idle() const noexcept { return awaited_.empty(); }

    // Sends `message`; its reply will be handed out with `index`.
    Common::Error Send(DBusMessage* message, std::size_t index);

    // Waits for the next reply to any call sent; on success `reply` holds it, `index` names the
    // call and `arguments` stands on its first value. An error reply, a reply that did not come
    // in time and a lost connection are errors at the call's callFailedLine.
    Common::Error NextReply(MessagePtr& reply, std::size_t& index, DBusMessageIter& arguments);

  private:
    using Clock = std::chrono::steady_clock;
    struct Awaited {
        dbus_uint32_t serial;
        std::size_t index;
        Clock::time_point deadline;
    };

    bool TakeQueuedReply(MessagePtr& reply, std::size_t& index);
    Common::Error Opened(MessagePtr& reply, DBusMessageIter& arguments);

    DBusConnection* connection_;
    const CallSite& call_;
    int timeoutMs_;
    std::deque<Awaited> awaited_;
};

// Calls `call` once for each of `count` objects, at `pathOf(i)` with `append(writer, i)`'s
// arguments, pipelined, and hands each reply to `read(i, arguments)`. The first failure ends
// the calls and is the result; replies still on their way are dropped as they arrive.
template <typename PathOf, typename Append, typename Read>
Common::Error CallEach(const ClientChannel& channel, const CallSite& call, std::size_t count,
                       PathOf&& pathOf, Append&& append, Read&& read) {
    if (channel.connection == nullptr) {
        return Common::MakeError(Common::DBusFailure,
                                 CallLocation(call, &CallSite::callFailedLine));
    }
    PipelinedCalls calls(channel, call);
    std::size_t next = 0;
    while (next < count || !calls.Idle()) {
        while (next < count && !calls.Full()) {
            MessagePtr message;
            if (Common::Error result = NewMethodCall(call, pathOf(next), message);
                result.Failed()) {
                return result;
            }
            {
                MessageWriter writer(message.get());
                append(writer, next);
                if (Common::Error result = CheckArguments(call, writer); result.Failed()) {
                    return result;
                }
            }
            if (Common::Error result = calls.Send(message.get(), next); result.Failed()) {
                return result;
            }
            ++next;
        }
        MessagePtr reply;
        std::size_t index = 0;
        DBusMessageIter arguments;
        if (Common::Error result = calls.NextReply(reply, index, arguments); result.Failed()) {
            return result;
        }
        if (Common::Error result = read(index, arguments); result.Failed()) {
            return result;
        }
    }
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
