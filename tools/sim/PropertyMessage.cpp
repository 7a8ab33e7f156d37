#include "PropertyMessage.h"

#include <type_traits>
#include <variant>

#include "BusMessage.h"

namespace PoolbridgeSim {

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
