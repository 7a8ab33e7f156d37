// SPDX-License-Identifier: MIT
#include "CallLog.h"

#include <fmt/format.h>

#include <cstdio>

namespace PoolbridgeSim {
namespace {

std::string_view OrEmpty(const char* text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

}  // namespace

void CallLog::Call(sd_bus_message* call) const {
    if (!enabled_) {
        return;
    }
    fmt::print(stderr, "poolbridge-sim: call from {} to {} {}.{}({})\n",
               OrEmpty(sd_bus_message_get_sender(call)), OrEmpty(sd_bus_message_get_path(call)),
               OrEmpty(sd_bus_message_get_interface(call)),
               OrEmpty(sd_bus_message_get_member(call)),
               OrEmpty(sd_bus_message_get_signature(call, 1)));
}

void CallLog::Result(std::string_view member, ReturnCode code, std::string_view message) const {
    if (!enabled_) {
        return;
    }
    fmt::print(stderr, "poolbridge-sim: {} answered return code {}: {}\n", member,
               static_cast<unsigned>(code), message);
}

}  // namespace PoolbridgeSim
