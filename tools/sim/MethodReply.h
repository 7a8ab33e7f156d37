// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <string>
#include <string_view>
#include <vector>

#include "BusMessage.h"
#include "MethodContext.h"
#include "MethodOutcome.h"

// What every daemon method handler does around the model: read simple arguments, and reply
// "<result> return_code return_string" with the code as the generation sends it.
namespace PoolbridgeSim {

inline MethodContext& ContextOf(void* userdata) {
    return *static_cast<MethodContext*>(userdata);
}

std::string ReadText(sd_bus_message* call, char type);
std::string CallPath(sd_bus_message* call);
void AppendBool(sd_bus_message* reply, bool value);

// Logs the outcome, then sends the reply with the result that `writeResult(reply)` appends.
template <typename Value, typename WriteResult>
int ReplyWith(sd_bus_message* call, void* userdata, const MethodOutcome<Value>& outcome,
              WriteResult&& writeResult) {
    const MethodContext& context = ContextOf(userdata);
    context.log.Result(sd_bus_message_get_member(call), outcome.returnCode, outcome.message);
    MessagePtr reply = NewMethodReturn(call);
    writeResult(reply.get());
    CheckBus(sd_bus_message_append(reply.get(), "qs", context.surface.WireCode(outcome.returnCode),
                                   outcome.message.c_str()),
             "writing the return code");
    CheckBus(sd_bus_send(nullptr, reply.get(), nullptr), "sending a reply");
    return 1;
}

// A result "(b<value>)": whether anything changed, then the value.
template <typename WriteValue>
void AppendChanged(sd_bus_message* reply, const char* valueType, bool changed,
                   WriteValue&& writeValue) {
    const std::string contents = std::string("b") + valueType;
    CheckBus(sd_bus_message_open_container(reply, SD_BUS_TYPE_STRUCT, contents.c_str()),
             "writing a result");
    AppendBool(reply, changed);
    writeValue(reply);
    CheckBus(sd_bus_message_close_container(reply), "writing a result");
}

// A model operation that adds the given devices to the pool at a path.
using AddDevicesOperation = MethodOutcome<std::vector<std::string>> (SimModel::*)(
    std::string_view, const std::vector<std::string>&);

// A pool method that takes "as" devices: runs `operation` on the call's pool and answers
// through `replyAdded(call, userdata, outcome)`.
template <typename ReplyAdded>
int HandleAddingDevices(sd_bus_message* call, void* userdata, sd_bus_error* error,
                        AddDevicesOperation operation, ReplyAdded&& replyAdded) {
    return Guarded(error, [&] {
        const std::vector<std::string> devices = ReadTextArray(call, 's');
        return replyAdded(call, userdata,
                          (ContextOf(userdata).model.*operation)(CallPath(call), devices));
    });
}

}  // namespace PoolbridgeSim
