// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "SimModel.h"
#include "SimRecords.h"

// The properties of each kind of object: what each one reports and its current value. The
// 1.x interfaces' schemas are here; the bus layer lists which properties each interface of the
// newer generations carries, under which name and type. Properties Get/GetAll,
// GetManagedObjects and the 2.x FetchProperties methods all answer from here.
namespace PoolbridgeSim {

// What a property reports; the same value may go out under several names and types.
enum class Property : std::uint8_t {
    Version,
    PoolName,
    PoolUuid,
    PoolTotalSectors,
    PoolUsedSectors,
    PoolState,
    PoolExtendState,
    PoolSpaceState,
    PoolEncrypted,
    PoolAvailableActions,
    PoolHasCache,
    PoolTotalBytes,
    PoolUsedBytes,
    PoolUsedBytesKnown,
    PoolAllocatedBytes,
    PoolFilesystemLimit,
    PoolOverprovisioning,
    PoolNoAllocSpace,
    PoolUnencrypted,
    PoolMetadataVersion,
    PoolVolumeKeyLoaded,
    FilesystemName,
    FilesystemUuid,
    FilesystemPool,
    FilesystemDevnode,
    FilesystemUsedBytes,
    FilesystemUsedBytesKnown,
    FilesystemCreated,
    FilesystemSizeBytes,
    FilesystemOrigin,
    FilesystemMergeScheduled,
    BlockDevDevnode,
    BlockDevUuid,
    BlockDevPool,
    BlockDevTier,
    BlockDevTotalSectors,
    BlockDevTotalBytes,
    BlockDevState,
    BlockDevHardwareInfo,
    BlockDevHardwareInfoKnown,
    BlockDevUserInfo,
    BlockDevUserInfoKnown,
    BlockDevInitializationTime,
    BlockDevPhysicalPath,
    // Something the simulator never has (a key, a lock, a limit): the empty value of its type.
    Unset,
};

// Whether and how a change of the property is signalled with PropertiesChanged, as the
// interface's introspection annotates it (org.freedesktop.DBus.Property.EmitsChangedSignal).
enum class Emits : std::uint8_t { True, Invalidates, Const, False };

struct PropertySpec {
    const char* name;
    // One complete D-Bus type: "s", "(bs)", "a{sa{sv}}" and so on.
    const char* signature;
    Property property;
    Emits emits;
};

// An object path value, kept apart from a string so that it goes out with type 'o'.
struct ObjectPathValue {
    std::string path;
    bool operator==(const ObjectPathValue&) const = default;
};

// "(bs)": a text and whether it is known.
struct OptionalText {
    bool known = false;
    std::string text;
    bool operator==(const OptionalText&) const = default;
};

// A property of type "v" that holds a text or a boolean.
struct TextInVariant {
    std::string text;
    bool operator==(const TextInVariant&) const = default;
};
struct BoolInVariant {
    bool value = false;
    bool operator==(const BoolInVariant&) const = default;
};

// The empty value of whatever type the property declares.
struct EmptyValue {
    bool operator==(const EmptyValue&) const = default;
};

using PropertyValue = std::variant<std::string, ObjectPathValue, std::uint16_t, std::uint64_t, bool,
                                   OptionalText, TextInVariant, BoolInVariant, EmptyValue>;

// The 1.x interface that carries the kind's properties and methods.
const char* InterfaceOf(ObjectKind kind);

// The properties of the kind's 1.x interface.
std::span<const PropertySpec> PropertySchema(ObjectKind kind);

// The value of `property` of the object at `path`; the object must exist.
PropertyValue ValueOf(const SimModel& model, std::string_view path, Property property);
// The same for an object known to exist: its kind and number (any number for the manager).
PropertyValue ValueOf(const SimModel& model, ObjectKind kind, ObjectNumber number,
                      Property property);

// The values of the object at `path`, in the order of `schema` (the kind's 1.x schema when
// none is given); empty when nothing is there.
std::vector<PropertyValue> PropertyValues(const SimModel& model, const std::string& path);
std::vector<PropertyValue> PropertyValues(const SimModel& model, std::string_view path,
                                          std::span<const PropertySpec> schema);

}  // namespace PoolbridgeSim
