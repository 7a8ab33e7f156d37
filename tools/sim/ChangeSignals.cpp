// SPDX-License-Identifier: MIT
#include "ChangeSignals.h"

#include <algorithm>

#include "BusMessage.h"

namespace PoolbridgeSim {
namespace {

bool Signalled(const PropertySpec& spec, std::initializer_list<Property> properties) {
    return (spec.emits == Emits::True || spec.emits == Emits::Invalidates) &&
           std::find(properties.begin(), properties.end(), spec.property) != properties.end();
}

// A NULL-terminated list of the texts' characters, for the sd-bus calls that take one.
std::vector<char*> NameList(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

std::vector<std::string> InterfaceNames(const MethodContext& context, ObjectKind kind) {
    std::vector<std::string> names;
    for (const InterfaceSpec& interface : context.surface.InterfacesOf(kind)) {
        names.push_back(interface.name);
    }
    return names;
}

bool SignalsObjects(const MethodContext& context) {
    return context.surface.Generation() != ApiGeneration::V1;
}

}  // namespace

void SignalPropertiesChanged(sd_bus* bus, const MethodContext& context, const std::string& path,
                             std::initializer_list<Property> properties) {
    const std::optional<ObjectKind> kind = context.model.KindOf(path);
    if (!kind) {
        return;
    }
    for (const InterfaceSpec& interface : context.surface.InterfacesOf(*kind)) {
        std::vector<std::string> names;
        for (const PropertySpec& spec : interface.properties) {
            if (Signalled(spec, properties)) {
                names.emplace_back(spec.name);
            }
        }
        if (!names.empty()) {
            std::vector<char*> list = NameList(names);
            CheckBus(sd_bus_emit_properties_changed_strv(bus, path.c_str(), interface.name.c_str(),
                                                         list.data()),
                     "signalling changed properties");
        }
    }
}

void SignalPoolRenamed(sd_bus* bus, const MethodContext& context, const std::string& poolPath) {
    SignalPropertiesChanged(bus, context, poolPath, {Property::PoolName});
    const std::optional<ObjectNumber> number = context.model.Naming().NumberOf(poolPath);
    const PoolRecord* pool = number ? context.model.FindPool(*number) : nullptr;
    if (pool == nullptr) {
        return;
    }
    for (const auto& [name, filesystem] : pool->filesystems) {
        SignalPropertiesChanged(bus, context, context.model.Naming().PathOf(filesystem),
                                {Property::FilesystemDevnode});
    }
}

void SignalObjectsAdded(sd_bus* bus, const MethodContext& context,
                        const std::vector<std::string>& paths) {
    if (!SignalsObjects(context)) {
        return;
    }
    for (const std::string& path : paths) {
        const std::optional<ObjectKind> kind = context.model.KindOf(path);
        if (!kind) {
            continue;
        }
        std::vector<std::string> names = InterfaceNames(context, *kind);
        std::vector<char*> list = NameList(names);
        CheckBus(sd_bus_emit_interfaces_added_strv(bus, path.c_str(), list.data()),
                 "signalling added interfaces");
    }
}

void SignalObjectsRemoved(sd_bus* bus, const MethodContext& context, ObjectKind kind,
                          const std::vector<std::string>& paths) {
    if (!SignalsObjects(context)) {
        return;
    }
    std::vector<std::string> names = InterfaceNames(context, kind);
    std::vector<char*> list = NameList(names);
    for (const std::string& path : paths) {
        CheckBus(sd_bus_emit_interfaces_removed_strv(bus, path.c_str(), list.data()),
                 "signalling removed interfaces");
    }
}

}  // namespace PoolbridgeSim
