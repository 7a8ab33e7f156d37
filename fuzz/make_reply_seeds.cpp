// SPDX-License-Identifier: MIT
// Writes the seed corpus of the reply fuzzer: for each reader, the replies the daemon really
// sends to it, sound and refused, and a few broken ones; one file each, named after the reader,
// holding the reader's byte (FuzzedReader.h) and the marshalled messages.
//   make_reply_seeds fuzz/corpus/reply
#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "FuzzedReader.h"
#include "support/DBusValue.h"
#include "support/ManagedObjects.h"

namespace {

using TestSupport::FetchedProperties;
using TestSupport::KnownProperty;
using TestSupport::ManagedObject;
using TestSupport::ManagedObjects;
using TestSupport::NamedValues;
using TestSupport::OwnedMessage;
using TestSupport::Properties;
using V = TestSupport::Value;

const char PoolInterface[] = "org.storage.stratis1.pool";
const char BlockDevInterface[] = "org.storage.stratis1.blockdev";
const char FilesystemInterface[] = "org.storage.stratis1.filesystem";
const std::string ManagerPath = "/org/storage/stratis1";

std::string ObjectPath(int number) {
    return ManagerPath + "/" + std::to_string(number);
}
std::string Stratis2Path(int number) {
    return "/org/storage/stratis2/" + std::to_string(number);
}
std::string Stratis3Path(int number) {
    return "/org/storage/stratis3/" + std::to_string(number);
}

// One reply: a method return of `values`, or an error named `errorName`.
struct Reply {
    std::vector<V> values;
    std::string errorName = {};
};

// The daemon's answer to a call that changes its state: the result, its code and message.
Reply Answer(V result, uint16_t code, std::string message) {
    return {{std::move(result), V::UInt16(code), V::String(std::move(message))}};
}

Reply Error(std::string name, std::string message) {
    return {{V::String(std::move(message))}, std::move(name)};
}

ManagedObject Manager() {
    return {ManagerPath,
            {{"org.storage.stratis1.Manager", Properties({{"Version", V::String("1.0.6")}})},
             {"org.freedesktop.DBus.Properties", Properties({})},
             {"org.freedesktop.DBus.ObjectManager", Properties({})}}};
}

ManagedObject Pool(int number, std::string name) {
    return {ObjectPath(number),
            {{PoolInterface, Properties({{"Name", V::String(std::move(name))},
                                         {"Uuid", V::String("0a1b2c3d4e5f60718293a4b5c6d7e8f9")},
                                         {"TotalPhysicalSize", V::String("4194304")},
                                         {"TotalPhysicalUsed", V::String("0")},
                                         {"State", V::UInt16(2)},
                                         {"ExtendState", V::UInt16(2)},
                                         {"SpaceState", V::UInt16(1)}})},
             {"org.freedesktop.DBus.Properties", Properties({})}}};
}

ManagedObject BlockDev(int number, int pool, V tier) {
    return {
        ObjectPath(number),
        {{BlockDevInterface, Properties({{"Devnode", V::String("/dev/vdb")},
                                         {"Uuid", V::String("11111111111111111111111111111111")},
                                         {"Pool", V::ObjectPath(ObjectPath(pool))},
                                         {"Tier", std::move(tier)},
                                         {"TotalPhysicalSize", V::String("2097152")},
                                         {"State", V::UInt16(4)},
                                         {"HardwareInfo", V::String("QEMU HARDDISK")},
                                         {"UserInfo", V::String("")},
                                         {"InitializationTime", V::UInt64(1570031396)}})}}};
}

ManagedObject Filesystem(int number, NamedValues pool) {
    NamedValues properties = {{"Name", V::String("fs")},
                              {"Uuid", V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")},
                              {"Devnode", V::String("/stratis/first/fs")},
                              {"Used", V::String("546308096")},
                              {"Created", V::String("2019-10-02T15:49:56Z")}};
    for (auto& property : pool) {
        properties.push_back(std::move(property));
    }
    return {ObjectPath(number), {{FilesystemInterface, Properties(std::move(properties))}}};
}

NamedValues InPool(int pool) {
    return {{"Pool", V::ObjectPath(ObjectPath(pool))}};
}

// A configuration as the daemon lists it: members before their pools, a pool of its own
// without members, a block device whose pool is not listed.
V Configuration() {
    return ManagedObjects({Manager(), Filesystem(3, InPool(1)), BlockDev(2, 1, V::UInt16(0)),
                           BlockDev(4, 1, V::UInt16(1)), Pool(5, "second"), Pool(1, "first"),
                           BlockDev(6, 9, V::UInt16(0))});
}

// Texts the detail records work byte counts and times out of, in forms they must refuse.
V OddDetails() {
    return ManagedObjects(
        {{ObjectPath(1),
          {{PoolInterface, Properties({{"Name", V::String("odd")},
                                       {"TotalPhysicalSize", V::String("18446744073709551616")},
                                       {"TotalPhysicalUsed", V::String("12abc")},
                                       {"State", V::UInt32(2)}})}}},
         Filesystem(2, {{"Pool", V::ObjectPath(ObjectPath(1))},
                        {"Created", V::String("2019-13-45T99:99:99Z")}}),
         BlockDev(3, 1, V::UInt16(7))});
}

struct Seed {
    FuzzedReader reader;
    const char* name;
    Reply reply;
    // The answers to an operation's later calls.
    std::vector<Reply> later = {};
};

V Option(bool present, std::string text) {
    return V::Struct({V::Boolean(present), V::String(std::move(text))});
}
V Changed(bool changed, V rest) {
    return V::Struct({V::Boolean(changed), std::move(rest)});
}

// A 3.x configuration as 3.8 lists it: each object's revision 0 and 1 interfaces.
V Configuration3() {
    const std::string root = "/org/storage/stratis3";
    auto object = [&root](int number, const char* kind, NamedValues properties) {
        const std::string base = std::string("org.storage.stratis3.") + kind;
        NamedValues copy = properties;
        return ManagedObject{root + "/" + std::to_string(number),
                             {{base + ".r0", Properties(std::move(properties))},
                              {base + ".r1", Properties(std::move(copy))}}};
    };
    const V pool = V::ObjectPath(root + "/0");
    return ManagedObjects({object(0, "pool",
                                  {{"Name", V::String("tank")},
                                   {"Uuid", V::String("0a1b2c3d4e5f60718293a4b5c6d7e8f9")},
                                   {"TotalPhysicalSize", V::String("2147483648")},
                                   {"TotalPhysicalUsed", Option(true, "536875008")},
                                   {"HasCache", V::Boolean(false)}}),
                           object(1, "blockdev",
                                  {{"Devnode", V::String("/dev/vdb")},
                                   {"Uuid", V::String("11111111111111111111111111111111")},
                                   {"Pool", pool},
                                   {"Tier", V::UInt16(0)},
                                   {"TotalPhysicalSize", V::String("1073741824")}}),
                           object(2, "filesystem",
                                  {{"Name", V::String("fs")},
                                   {"Uuid", V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")},
                                   {"Devnode", V::String("/dev/stratis/tank/fs")},
                                   {"Pool", pool},
                                   {"Used", Option(false, "")}})});
}

// A 2.x configuration: base interfaces without sizes, empty FetchProperties interfaces.
V Configuration2() {
    const std::string root = "/org/storage/stratis2";
    auto object = [&root](int number, const char* kind, NamedValues properties) {
        return ManagedObject{
            root + "/" + std::to_string(number),
            {{std::string("org.storage.stratis2.") + kind, Properties(std::move(properties))},
             {"org.storage.stratis2.FetchProperties", Properties({})}}};
    };
    const V pool = V::ObjectPath(root + "/0");
    return ManagedObjects(
        {object(0, "pool", {{"Name", V::String("tank")}, {"Uuid", V::String("0a1b")}}),
         object(1, "blockdev", {{"Devnode", V::String("/dev/vdb")}, {"Pool", pool}}),
         object(2, "filesystem", {{"Name", V::String("fs")}, {"Pool", pool}})});
}

std::vector<Seed> Seeds() {
    const V noPaths = V::Array("o");
    return {
        {FuzzedReader::ManagedObjectsWalk, "walk-configuration", {{Configuration()}}},
        {FuzzedReader::ManagedObjectsWalk, "walk-empty", {{ManagedObjects({})}}},
        {FuzzedReader::ManagedObjectsWalk, "walk-manager_only", {{ManagedObjects({Manager()})}}},
        {FuzzedReader::ManagedObjectsWalk,
         "walk-tier_uint32",
         {{ManagedObjects({Pool(1, "first"), BlockDev(2, 1, V::UInt32(1))})}}},
        {FuzzedReader::ManagedObjectsWalk,
         "walk-filesystem_without_pool",
         {{ManagedObjects({Pool(1, "first"), Filesystem(3, {})})}}},
        {FuzzedReader::ManagedObjectsWalk,
         "walk-plain_string_properties",
         {{V::Dict("o", "a{sa{ss}}",
                   {{V::ObjectPath(ObjectPath(1)),
                     V::Dict({{V::String(PoolInterface),
                               V::Dict({{V::String("Name"), V::String("x")}})}})}})}}},
        {FuzzedReader::ManagedObjectsWalk,
         "walk-integer_keys",
         {{V::Dict({{V::Int32(1), V::Dict({{V::String(PoolInterface),
                                            Properties({{"Name", V::String("x")}})}})}})}}},
        {FuzzedReader::ManagedObjectsWalk,
         "walk-string_keys",
         {{V::Dict(
             {{V::String("/p\xc3\xa9"), V::Dict({{V::String(PoolInterface), Properties({})}})},
              {V::String("/pz"), V::Dict({{V::String(PoolInterface), Properties({})}})}})}}},
        {FuzzedReader::ManagedObjectsWalk,
         "walk-property_types",
         {{ManagedObjects({{ObjectPath(1),
                            {{PoolInterface, Properties({{"State", V::UInt16(0)},
                                                         {"Encrypted", V::Boolean(false)},
                                                         {"Size", V::UInt64(1)},
                                                         {"Nested", Properties({})},
                                                         {"Name", V::String("n")}})}}}})}}},
        {FuzzedReader::ValueReaders, "values-version", {{V::Variant(V::String("1.0.6"))}}},
        {FuzzedReader::ValueReaders, "values-variant_uint64", {{V::Variant(V::UInt64(42))}}},
        {FuzzedReader::ValueReaders,
         "values-code_and_message",
         {{V::UInt16(5), V::String("no data for object path /x"), V::ObjectPath("/")}}},
        {FuzzedReader::ValueReaders,
         "values-code_without_message",
         {{V::ObjectPath("/"), V::UInt16(3), V::Int32(0)}}},
        {FuzzedReader::ResultAfterFirstValue, "result-ok", Answer(V::Boolean(true), 0, "Ok")},
        {FuzzedReader::ResultAfterFirstValue, "result-refused",
         Answer(V::Boolean(false), 3, "filesystems remaining on pool")},
        {FuzzedReader::ResultAfterFirstValue,
         "result-code_only",
         {{V::Boolean(false), V::UInt16(1)}}},
        {FuzzedReader::ResultAfterFirstValue,
         "result-code_of_another_type",
         {{V::Boolean(false), V::UInt32(0), V::String("Ok")}}},
        {FuzzedReader::GetDaemonVersion, "version-ok", {{V::Variant(V::String("1.0.6"))}}},
        {FuzzedReader::GetDaemonVersion, "version-not_a_string", {{V::Variant(V::UInt32(1))}}},
        {FuzzedReader::GetDaemonVersion, "version-bare_string", {{V::String("1.0.6")}}},
        {FuzzedReader::GetDaemonVersion, "version-no_value", {{}}},
        {FuzzedReader::GetDaemonVersion, "version-unknown_property",
         Error("org.freedesktop.DBus.Error.UnknownProperty", "no property Version")},
        {FuzzedReader::GetConfiguration, "configuration-ok", {{Configuration()}}},
        {FuzzedReader::GetConfiguration, "configuration-empty", {{ManagedObjects({})}}},
        {FuzzedReader::GetConfiguration, "configuration-access_denied",
         Error("org.freedesktop.DBus.Error.AccessDenied", "Rejected send message")},
        {FuzzedReader::CreatePool, "create_pool-ok",
         Answer(V::Struct({V::ObjectPath(ObjectPath(1)),
                           V::Array({V::ObjectPath(ObjectPath(2)), V::ObjectPath(ObjectPath(3))})}),
                0, "Ok")},
        {FuzzedReader::CreatePool, "create_pool-name_in_use",
         Answer(V::Struct({V::ObjectPath("/"), noPaths}), 2, "pool")},
        {FuzzedReader::CreatePool, "create_pool-device_too_small",
         Answer(V::Struct({V::ObjectPath("/"), noPaths}), 1,
                "/dev/vdb too small, minimum 1073741824 bytes")},
        {FuzzedReader::CreatePool, "create_pool-path_only",
         Answer(V::Struct({V::ObjectPath(ObjectPath(1))}), 0, "Ok")},
        {FuzzedReader::CreatePool, "create_pool-invalid_args",
         Error("org.freedesktop.DBus.Error.InvalidArgs", "Invalid argument 1")},
        {FuzzedReader::AddCacheDevices, "add_cache-ok",
         Answer(V::Array({V::ObjectPath(ObjectPath(4))}), 0, "Ok")},
        {FuzzedReader::AddCacheDevices, "add_cache-other_pool",
         Answer(noPaths, 1, "Device /dev/vdb already belongs to Stratis pool 0a1b2c3d")},
        {FuzzedReader::CreateFilesystem, "create_filesystem-ok",
         Answer(V::Array({V::Struct({V::ObjectPath(ObjectPath(2)), V::String("fs")})}), 0, "Ok")},
        {FuzzedReader::CreateFilesystem, "create_filesystem-name_in_use",
         Answer(V::Array("(os)"), 2, "fs")},
        {FuzzedReader::CreateFilesystem, "create_filesystem-nothing_created",
         Answer(V::Array("(os)"), 0, "Ok")},
        {FuzzedReader::CreateFilesystem, "create_filesystem-unknown_pool",
         Error("org.freedesktop.DBus.Error.UnknownMethod", "No such interface")},
        {FuzzedReader::DestroyPool, "destroy_pool-ok", Answer(V::Boolean(true), 0, "Ok")},
        {FuzzedReader::DestroyPool, "destroy_pool-busy",
         Answer(V::Boolean(false), 3, "filesystems remaining on pool")},
        {FuzzedReader::DestroyPool, "destroy_pool-manager", Answer(V::Boolean(false), 4, "")},
        {FuzzedReader::DestroyFilesystem, "destroy_filesystem-ok",
         Answer(V::Array({V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")}), 0, "Ok")},
        {FuzzedReader::DestroyFilesystem, "destroy_filesystem-none",
         Answer(V::Array("s"), 0, "Ok")},
        {FuzzedReader::NewerValueReaders,
         "newer-values",
         {{Changed(true, V::Array({V::ObjectPath(ObjectPath(1))})), Option(true, "1024"),
           Option(false, ""), V::String("4096"), V::Variant(V::Boolean(true))}}},
        {FuzzedReader::ManagedObjectsWalk2, "walk2-configuration", {{Configuration2()}}},
        {FuzzedReader::ManagedObjectsWalk3, "walk3-configuration", {{Configuration3()}}},
        {FuzzedReader::FetchedSizes,
         "fetched-pool",
         {{FetchedProperties(
             {{"TotalPhysicalSize", KnownProperty("2147483648")},
              {"TotalPhysicalUsed",
               V::Struct({V::Boolean(false), V::Variant(V::String("no value"))})}})}}},
        {FuzzedReader::FetchedSizes,
         "fetched-used",
         {{FetchedProperties({{"Used", KnownProperty("12345")}})}}},
        {FuzzedReader::GetDaemonVersion3, "version3-ok", {{V::Variant(V::String("3.8.6"))}}},
        {FuzzedReader::GetConfiguration3, "configuration3-ok", {{Configuration3()}}},
        {FuzzedReader::CreatePool2, "create_pool2-ok",
         Answer(Changed(true, V::Struct({V::ObjectPath("/org/storage/stratis2/0"),
                                         V::Array({V::ObjectPath("/org/storage/stratis2/1")})})),
                0, "Ok")},
        {FuzzedReader::CreatePool3, "create_pool3-exists",
         Answer(Changed(false, V::Struct({V::ObjectPath("/"), noPaths})), 0, "Ok")},
        {FuzzedReader::CreatePool3, "create_pool3-refused",
         Answer(Changed(false, V::Struct({V::ObjectPath("/"), noPaths})), 1,
                "There was a difference in the blockdevs associated with the existing pool")},
        {FuzzedReader::AddCacheDevices2, "add_cache2-ok",
         Answer(Changed(true, V::Array({V::ObjectPath("/org/storage/stratis2/4")})), 0, "Ok")},
        {FuzzedReader::CreateFilesystem2, "create_filesystem2-exists",
         Answer(Changed(false, V::Array("(os)")), 0, "Ok")},
        {FuzzedReader::CreateFilesystem3, "create_filesystem3-ok",
         Answer(Changed(true, V::Array({V::Struct(
                                  {V::ObjectPath("/org/storage/stratis3/2"), V::String("fs")})})),
                0, "Ok")},
        {FuzzedReader::DestroyPool2, "destroy_pool2-busy",
         Answer(Changed(false, V::String("00000000000000000000000000000000")), 3,
                "filesystems remaining on pool")},
        {FuzzedReader::DestroyPool3, "destroy_pool3-ok",
         Answer(Changed(true, V::String("0a1b2c3d4e5f60718293a4b5c6d7e8f9")), 0, "Ok")},
        {FuzzedReader::DestroyFilesystem2, "destroy_filesystem2-ok",
         Answer(Changed(true, V::Array({V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")})), 0, "Ok")},
        {FuzzedReader::DestroyFilesystem3, "destroy_filesystem3-none",
         Answer(Changed(true, V::Array("s")), 0, "Ok")},
        {FuzzedReader::DetailsWalk, "details-configuration", {{Configuration()}}},
        {FuzzedReader::DetailsWalk, "details-odd_values", {{OddDetails()}}},
        {FuzzedReader::GetConfigurationDetails, "configuration_details-ok", {{Configuration()}}},
        {FuzzedReader::GetConfigurationDetails, "configuration_details-access_denied",
         Error("org.freedesktop.DBus.Error.AccessDenied", "Rejected send message")},
        {FuzzedReader::AddDataDevices, "add_data-ok",
         Answer(V::Array({V::ObjectPath(ObjectPath(4)), V::ObjectPath(ObjectPath(5))}), 0, "Ok")},
        {FuzzedReader::AddDataDevices, "add_data-other_pool",
         Answer(noPaths, 1, "Device /dev/vdb already belongs to Stratis pool 0a1b2c3d")},
        {FuzzedReader::AddCacheDevicesListed, "add_cache_listed-ok",
         Answer(V::Array({V::ObjectPath(ObjectPath(6))}), 0, "Ok")},
        {FuzzedReader::AddCacheDevicesListed, "add_cache_listed-nothing_new",
         Answer(noPaths, 0, "Ok")},
        {FuzzedReader::SnapshotFilesystem, "snapshot-ok",
         Answer(V::ObjectPath(ObjectPath(7)), 0, "Ok")},
        {FuzzedReader::SnapshotFilesystem, "snapshot-name_in_use",
         Answer(V::ObjectPath("/"), 2, "snapshot")},
        {FuzzedReader::RenamePool, "rename_pool-ok", Answer(V::Boolean(true), 0, "Ok")},
        {FuzzedReader::RenamePool, "rename_pool-same_name", Answer(V::Boolean(false), 0, "Ok")},
        {FuzzedReader::RenamePool, "rename_pool-name_in_use",
         Answer(V::Boolean(false), 2, "renamed")},
        {FuzzedReader::RenameFilesystem, "rename_filesystem-ok", Answer(V::Boolean(true), 0, "Ok")},
        {FuzzedReader::RenameFilesystem, "rename_filesystem-unknown",
         Error("org.freedesktop.DBus.Error.UnknownMethod", "No such interface")},
        {FuzzedReader::DestroyFilesystems, "destroy_filesystems-ok",
         Answer(V::Array({V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")}), 0, "Ok")},
        {FuzzedReader::DestroyFilesystems, "destroy_filesystems-none",
         Answer(V::Array("s"), 0, "Ok")},
        {FuzzedReader::GetConfiguration2,
         "configuration2-with_sizes",
         {{Configuration2()}},
         {{{FetchedProperties({{"TotalPhysicalSize", KnownProperty("2147483648")},
                               {"TotalPhysicalUsed", KnownProperty("536875008")}})}},
          {{FetchedProperties({{"TotalPhysicalSize", KnownProperty("1073741824")}})}},
          {{FetchedProperties({{"Used", KnownProperty("12345")}})}}}},
        {FuzzedReader::GetConfiguration2,
         "configuration2-size_unknown",
         {{Configuration2()}},
         {{{FetchedProperties(
              {{"TotalPhysicalSize", KnownProperty("2147483649")},
               {"TotalPhysicalUsed",
                V::Struct({V::Boolean(false), V::Variant(V::String("no value"))})}})}},
          Error("org.freedesktop.DBus.Error.UnknownObject", "No such object"),
          {{FetchedProperties({})}}}},
        {FuzzedReader::AddCacheDevices3,
         "add_cache3-first_cache",
         {{V::Variant(V::Boolean(false))}},
         {Answer(Changed(true, V::Array({V::ObjectPath("/org/storage/stratis3/4")})), 0, "Ok")}},
        {FuzzedReader::AddCacheDevices3,
         "add_cache3-more_cache",
         {{V::Variant(V::Boolean(true))}},
         {Answer(Changed(false, V::Array("o")), 0, "Ok")}},
        {FuzzedReader::DetailsWalk2, "details2-configuration", {{Configuration2()}}},
        {FuzzedReader::DetailsWalk3, "details3-configuration", {{Configuration3()}}},
        {FuzzedReader::GetConfigurationDetails2,
         "configuration_details2-with_sizes",
         {{Configuration2()}},
         {{{FetchedProperties({{"TotalPhysicalSize", KnownProperty("2147483648")},
                               {"TotalPhysicalUsed", KnownProperty("536875008")}})}},
          {{FetchedProperties({{"TotalPhysicalSize", KnownProperty("1073741824")}})}},
          {{FetchedProperties({{"Used", KnownProperty("12345")}})}}}},
        {FuzzedReader::GetConfigurationDetails3, "configuration_details3-ok", {{Configuration3()}}},
        {FuzzedReader::AddDataDevices2, "add_data2-ok",
         Answer(Changed(true, V::Array({V::ObjectPath(Stratis2Path(4))})), 0, "Ok")},
        {FuzzedReader::AddDataDevices3, "add_data3-nothing_new",
         Answer(Changed(false, V::Array("o")), 0, "Ok")},
        {FuzzedReader::AddCacheDevicesListed2, "add_cache_listed2-ok",
         Answer(Changed(true, V::Array({V::ObjectPath(Stratis2Path(5))})), 0, "Ok")},
        {FuzzedReader::AddCacheDevicesListed3,
         "add_cache_listed3-first_cache",
         {{V::Variant(V::Boolean(false))}},
         {Answer(Changed(true, V::Array({V::ObjectPath(Stratis3Path(5))})), 0, "Ok")}},
        {FuzzedReader::AddCacheDevicesListed3,
         "add_cache_listed3-no_cache_yet",
         {{V::Variant(V::Boolean(true))}},
         {Answer(Changed(false, V::Array("o")), 1,
                 "No cache has been initialized for pool with UUID 0a1b and name tank; it is "
                 "therefore impossible to add additional devices to the cache")}},
        {FuzzedReader::SnapshotFilesystem2, "snapshot2-ok",
         Answer(Changed(true, V::ObjectPath(Stratis2Path(7))), 0, "Ok")},
        {FuzzedReader::SnapshotFilesystem3, "snapshot3-name_in_use",
         Answer(Changed(false, V::ObjectPath("/")), 0, "Ok")},
        {FuzzedReader::SnapshotFilesystem3, "snapshot3-unknown_origin",
         Answer(Changed(false, V::ObjectPath("/")), 1, "no data for object path /x")},
        {FuzzedReader::RenamePool2, "rename_pool2-name_in_use",
         Answer(Changed(false, V::String("00000000000000000000000000000000")), 2,
                "Engine error: renamed")},
        {FuzzedReader::RenamePool3, "rename_pool3-ok",
         Answer(Changed(true, V::String("0a1b2c3d4e5f60718293a4b5c6d7e8f9")), 0, "Ok")},
        {FuzzedReader::RenameFilesystem2, "rename_filesystem2-ok",
         Answer(Changed(true, V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")), 0, "Ok")},
        {FuzzedReader::RenameFilesystem3, "rename_filesystem3-same_name",
         Answer(Changed(false, V::String("00000000000000000000000000000000")), 0, "Ok")},
        {FuzzedReader::DestroyFilesystems2, "destroy_filesystems2-ok",
         Answer(Changed(true, V::Array({V::String("5f1c3b0a9d2e4c7f8a6b1d0e3f2a4b5c")})), 0, "Ok")},
        {FuzzedReader::DestroyFilesystems3, "destroy_filesystems3-none",
         Answer(Changed(true, V::Array("s")), 0, "Ok")},
    };
}

OwnedMessage ErrorMessage(const Reply& reply) {
    OwnedMessage message(dbus_message_new(DBUS_MESSAGE_TYPE_ERROR));
    if (message == nullptr ||
        !dbus_message_set_error_name(message.get(), reply.errorName.c_str()) ||
        !dbus_message_set_reply_serial(message.get(), 1)) {
        throw std::bad_alloc();
    }
    dbus_message_set_serial(message.get(), 1);
    TestSupport::AppendValues(message.get(), reply.values);
    return message;
}

// The seed's bytes: the reader's byte, then the marshalled message.
std::string Marshalled(const Reply& reply) {
    OwnedMessage message =
        reply.errorName.empty() ? TestSupport::MakeMessage(reply.values) : ErrorMessage(reply);
    char* bytes = nullptr;
    int length = 0;
    if (!dbus_message_marshal(message.get(), &bytes, &length)) {
        throw std::bad_alloc();
    }
    std::string marshalled(bytes, static_cast<size_t>(length));
    dbus_free(bytes);
    return marshalled;
}

// The seed's bytes: the reader's byte, then each marshalled message.
std::string SeedBytes(const Seed& seed) {
    std::string seedBytes(1, static_cast<char>(seed.reader));
    seedBytes += Marshalled(seed.reply);
    for (const Reply& reply : seed.later) {
        seedBytes += Marshalled(reply);
    }
    return seedBytes;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    try {
        for (const Seed& seed : Seeds()) {
            if (!WriteFile(directory + "/" + seed.name, SeedBytes(seed))) {
                std::fprintf(stderr, "could not write seed %s\n", seed.name);
                return 1;
            }
        }
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "make_reply_seeds: %s\n", problem.what());
        return 1;
    }
    return 0;
}
