// SPDX-License-Identifier: MIT
#include "PropertyMessage.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "ArgumentCheck.h"
#include "BusMessage.h"

namespace PoolbridgeSim {
namespace {

void Check(int result) {
    CheckBus(result, "writing a property value");
}

// The empty value of one complete type: false, 0, "", "/", an empty array, a structure of
// empty fields, or a variant that holds an empty text.
void AppendEmptyOf(sd_bus_message* message, std::string_view type) {
    const char code = type.front();
    if (code == 'a') {
        const std::string element(type.substr(1));
        Check(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, element.c_str()));
        Check(sd_bus_message_close_container(message));
    } else if (code == '(') {
        const std::string contents(type.substr(1, type.size() - 2));
        Check(sd_bus_message_open_container(message, SD_BUS_TYPE_STRUCT, contents.c_str()));
        for (std::string_view field : CompleteTypes(contents)) {
            AppendEmptyOf(message, field);
        }
        Check(sd_bus_message_close_container(message));
    } else if (code == 'v') {
        Check(sd_bus_message_open_container(message, SD_BUS_TYPE_VARIANT, "s"));
        Check(sd_bus_message_append_basic(message, 's', ""));
        Check(sd_bus_message_close_container(message));
    } else if (code == 's' || code == 'g') {
        Check(sd_bus_message_append_basic(message, code, ""));
    } else if (code == 'o') {
        Check(sd_bus_message_append_basic(message, code, "/"));
    } else {
        // Every number and boolean; eight zero bytes cover the widest of them.
        const std::uint64_t zero = 0;
        Check(sd_bus_message_append_basic(message, code, &zero));
    }
}

}  // namespace

void AppendPropertyValue(sd_bus_message* message, const PropertyValue& value,
                         const char* signature) {
    std::visit(
        [message, signature](const auto& held) {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>) {
                Check(sd_bus_message_append_basic(message, 's', held.c_str()));
            } else if constexpr (std::is_same_v<Held, ObjectPathValue>) {
                Check(sd_bus_message_append_basic(message, 'o', held.path.c_str()));
            } else if constexpr (std::is_same_v<Held, std::uint16_t>) {
                Check(sd_bus_message_append_basic(message, 'q', &held));
            } else if constexpr (std::is_same_v<Held, std::uint64_t>) {
                Check(sd_bus_message_append_basic(message, 't', &held));
            } else if constexpr (std::is_same_v<Held, bool>) {
                const int boolean = held ? 1 : 0;
                Check(sd_bus_message_append_basic(message, 'b', &boolean));
            } else if constexpr (std::is_same_v<Held, OptionalText>) {
                Check(
                    sd_bus_message_append(message, "(bs)", held.known ? 1 : 0, held.text.c_str()));
            } else if constexpr (std::is_same_v<Held, TextInVariant>) {
                Check(sd_bus_message_append(message, "v", "s", held.text.c_str()));
            } else if constexpr (std::is_same_v<Held, BoolInVariant>) {
                Check(sd_bus_message_append(message, "v", "b", held.value ? 1 : 0));
            } else {
                AppendEmptyOf(message, signature);
            }
        },
        value);
}

void AppendPropertyEntry(sd_bus_message* message, const char* name, const PropertyValue& value,
                         const char* signature) {
    Check(sd_bus_message_open_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv"));
    Check(sd_bus_message_append_basic(message, 's', name));
    Check(sd_bus_message_open_container(message, SD_BUS_TYPE_VARIANT, signature));
    AppendPropertyValue(message, value, signature);
    Check(sd_bus_message_close_container(message));
    Check(sd_bus_message_close_container(message));
}

void AppendPropertyDictionary(sd_bus_message* message, std::span<const PropertySpec> schema,
                              const std::vector<PropertyValue>& values) {
    CheckBus(sd_bus_message_open_container(message, SD_BUS_TYPE_ARRAY, "{sv}"),
             "writing properties");
    for (std::size_t index = 0; index < schema.size() && index < values.size(); ++index) {
        AppendPropertyEntry(message, schema[index].name, values[index], schema[index].signature);
    }
    CheckBus(sd_bus_message_close_container(message), "writing properties");
}

}  // namespace PoolbridgeSim
