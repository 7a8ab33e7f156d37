// SPDX-License-Identifier: MIT
#include "MethodReply.h"

namespace PoolbridgeSim {

std::string ReadText(sd_bus_message* call, char type) {
    const char* text = nullptr;
    CheckBus(sd_bus_message_read_basic(call, type, &text), "reading an argument");
    return text;
}

std::string CallPath(sd_bus_message* call) {
    return sd_bus_message_get_path(call);
}

void AppendBool(sd_bus_message* reply, bool value) {
    const int boolean = value ? 1 : 0;
    CheckBus(sd_bus_message_append_basic(reply, 'b', &boolean), "writing a result");
}

}  // namespace PoolbridgeSim
