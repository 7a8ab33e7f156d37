// SPDX-License-Identifier: MIT
#include "BusMessage.h"

#include <cerrno>
#include <cstring>

namespace PoolbridgeSim {
namespace {

char ContentsType(char type) {
    return type == 'o' ? 'o' : 's';
}

}  // namespace

BusFailure::BusFailure(int result, const std::string& what)
    : std::runtime_error(what + ": " + std::strerror(-result)), result_(result) {}

int CheckBus(int result, const char* what) {
    if (result < 0) {
        throw BusFailure(result, what);
    }
    return result;
}

MessagePtr NewMethodReturn(sd_bus_message* call) {
    sd_bus_message* reply = nullptr;
    CheckBus(sd_bus_message_new_method_return(call, &reply), "creating a method reply");
    return MessagePtr(reply);
}

std::vector<std::string> ReadTextArray(sd_bus_message* message, char type) {
    const char contents[] = {ContentsType(type), '\0'};
    CheckBus(sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, contents),
             "reading an array");
    std::vector<std::string> texts;
    const char* text = nullptr;
    while (CheckBus(sd_bus_message_read_basic(message, contents[0], &text), "reading an array") >
           0) {
        texts.emplace_back(text);
    }
    CheckBus(sd_bus_message_exit_container(message), "reading an array");
    return texts;
}

void AppendTextArray(sd_bus_message* message, char type, const std::vector<std::string>& texts) {
    const char contents[] = {ContentsType(type), '\0'};
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, contents),
             "writing an array");
    for (const std::string& text : texts) {
        CheckBus(sd_bus_message_append_basic(message, contents[0], text.c_str()),
                 "writing an array");
    }
    CheckBus(sd_bus_message_close_container(message), "writing an array");
}

}  // namespace PoolbridgeSim
