// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <span>
#include <vector>

#include "ObjectProperties.h"

// Property values into sd-bus messages: one value, or a whole "a{sv}" dictionary.
namespace PoolbridgeSim {

// One property value of type `signature`, for a variant that is already open.
void AppendPropertyValue(sd_bus_message* message, const PropertyValue& value,
                         const char* signature);

// A properties dictionary "a{sv}" of `schema` and `values`, which are in the same order.
void AppendPropertyDictionary(sd_bus_message* message, std::span<const PropertySpec> schema,
                              const std::vector<PropertyValue>& values);

// One "{sv}" entry: the name and the value in a variant of type `signature`.
void AppendPropertyEntry(sd_bus_message* message, const char* name, const PropertyValue& value,
                         const char* signature);

}  // namespace PoolbridgeSim
