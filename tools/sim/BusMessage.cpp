#include "BusMessage.h"

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <variant>

namespace PoolbridgeSim {
namespace {

char ContentsType(char type) {
    return type == 'o' ? 'o' : 's';
}

}  // namespace

BusFailure::BusFailure(int result, std::string const& what)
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

void AppendTextArray(sd_bus_message* message, char type, std::vector<std::string> const& texts) {
    const char contents[] = {ContentsType(type), '\0'};
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, contents),
             "writing an array");
    for (std::string const& text : texts) {
        CheckBus(sd_bus_message_append_basic(message, contents[0], text.c_str()),
                 "writing an array");
    }
    CheckBus(sd_bus_message_close_container(message), "writing an array");
}

void AppendPropertyValue(sd_bus_message* message, PropertyValue const& value) {
    std::visit(
        [message](auto const& basic) {
            using Basic = std::decay_t<decltype(basic)>;
            int result = 0;
            if constexpr (std::is_same_v<Basic, std::string>) {
                result = sd_bus_message_append_basic(message, 's', basic.c_str());
            } else if constexpr (std::is_same_v<Basic, ObjectPathValue>) {
                result = sd_bus_message_append_basic(message, 'o', basic.path.c_str());
            } else if constexpr (std::is_same_v<Basic, std::uint16_t>) {
                result = sd_bus_message_append_basic(message, 'q', &basic);
            } else {
                result = sd_bus_message_append_basic(message, 't', &basic);
            }
            CheckBus(result, "writing a property value");
        },
        value);
}

void AppendPropertyDictionary(sd_bus_message* message, std::span<const PropertySpec> schema,
                              std::vector<PropertyValue> const& values) {
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "{sv}"),
             "writing properties");
    for (std::size_t index = 0; index < schema.size() && index < values.size(); ++index) {
        CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv"),
                 "writing a property");
        CheckBus(sd_bus_message_append_basic(message, 's', schema[index].name),
                 "writing a property");
        CheckBus(
            sd_bus_message_open_container(message, SD_BUS_TYPE_VARIANT, schema[index].signature),
            "writing a property");
        AppendPropertyValue(message, values[index]);
        CheckBus(sd_bus_message_close_container(message), "writing a property");
        CheckBus(sd_bus_message_close_container(message), "writing a property");
    }
    CheckBus(sd_bus_message_close_container(message), "writing properties");
}

}  // namespace PoolbridgeSim
