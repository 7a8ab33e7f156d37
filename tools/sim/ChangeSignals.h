// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "MethodContext.h"

// The signals a change sends, as the daemon sends them: PropertiesChanged once per interface
// that carries and signals the property, and from 2.x on InterfacesAdded and
// InterfacesRemoved from the manager's object manager for objects that come and go.
namespace PoolbridgeSim {

void SignalPropertiesChanged(sd_bus* bus, const MethodContext& context, const std::string& path,
                             std::initializer_list<Property> properties);

// A pool's new name: the pool's Name, and the Devnode of each of its filesystems where the
// generation signals it.
void SignalPoolRenamed(sd_bus* bus, const MethodContext& context, const std::string& poolPath);

// `paths` of objects now in the model, and of objects of `kind` no longer in it.
void SignalObjectsAdded(sd_bus* bus, const MethodContext& context,
                        const std::vector<std::string>& paths);
void SignalObjectsRemoved(sd_bus* bus, const MethodContext& context, ObjectKind kind,
                          const std::vector<std::string>& paths);

}  // namespace PoolbridgeSim
