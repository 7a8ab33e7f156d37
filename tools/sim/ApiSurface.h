// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "MethodSet.h"
#include "ObjectProperties.h"
#include "SimRecords.h"
#include "StratisNames.h"

// What one generation of the daemon's API looks like on the bus: the interfaces of each kind
// of object with their methods and properties, the return codes it uses and what
// GetManagedObjects lists. 1.x has one interface per kind; 2.x (2.4.4) a base interface and
// revisions, and FetchProperties interfaces for the sizes; 3.x (3.8.6) the revisions r0 to r8.
namespace PoolbridgeSim {

struct InterfaceSpec {
    std::string name;
    MethodSet methods = MethodSet::None;
    std::vector<PropertySpec> properties;
    // A 2.x FetchProperties interface: the keys its methods answer; GetManagedObjects lists
    // the interface with an empty dictionary.
    bool fetchesProperties = false;
    std::vector<PropertySpec> fetchKeys;
};

class ApiSurface {
  public:
    explicit ApiSurface(ApiGeneration generation);

    ApiGeneration Generation() const { return generation_; }
    GenerationNames Names() const { return NamesOf(generation_); }

    std::span<const InterfaceSpec> InterfacesOf(ObjectKind kind) const;
    const InterfaceSpec* Find(ObjectKind kind, std::string_view interface) const;

    // The code on the wire: 3.x answers every refusal with 1.
    std::uint16_t WireCode(ReturnCode code) const;

    // 1.x lists the manager object and the standard interfaces in GetManagedObjects; the
    // newer daemons list only pools, filesystems and block devices, with their own interfaces.
    bool ListsManagerAndStandardInterfaces() const { return generation_ == ApiGeneration::V1; }

  private:
    ApiGeneration generation_;
    std::array<std::vector<InterfaceSpec>, 4> interfaces_;
};

}  // namespace PoolbridgeSim
