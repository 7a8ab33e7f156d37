#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "SimModel.h"
#include "SimRecords.h"

// The read-only properties of each kind of object: their names and D-Bus types, and their
// current values. Properties Get/GetAll and GetManagedObjects both answer from here.
namespace PoolbridgeSim {

struct PropertySpec {
    const char* name;
    // One basic D-Bus type code: "s", "o", "q" or "t".
    const char* signature;
};

// An object path value, kept apart from a string so that it goes out with type 'o'.
struct ObjectPathValue {
    std::string path;
    bool operator==(ObjectPathValue const&) const = default;
};

using PropertyValue = std::variant<std::string, ObjectPathValue, std::uint16_t, std::uint64_t>;

// The interface that carries the kind's properties and methods.
const char* InterfaceOf(ObjectKind kind);

std::span<const PropertySpec> PropertySchema(ObjectKind kind);

// The values of the object at `path`, in the order of its kind's schema; empty when nothing is
// there.
std::vector<PropertyValue> PropertyValues(SimModel const& model, std::string const& path);

}  // namespace PoolbridgeSim
