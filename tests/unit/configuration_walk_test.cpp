// SPDX-License-Identifier: MIT
// The managed objects walk on replies built in memory: sorting, membership, what is skipped,
// and the first problem of a reply as the result with the caller's list untouched.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/ErrorCodes.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"
#include "support/DBusValue.h"
#include "support/PoolListText.h"

// Expected records name only the fields a case sets; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using DuravOd::StratisBlockDev;
using DuravOd::StratisPool;
using DuravOd::StratisVolume;
using TestSupport::Value;
using Named = std::vector<std::pair<std::string, Value>>;

Value Str(std::string text) {
    return Value::String(std::move(text));
}
Value Path(std::string text) {
    return Value::ObjectPath(std::move(text));
}
Value U16(uint16_t value) {
    return Value::UInt16(value);
}
Value U32(uint32_t value) {
    return Value::UInt32(value);
}
Value I32(int32_t value) {
    return Value::Int32(value);
}
Value Var(Value inner) {
    return Value::Variant(std::move(inner));
}
Value VStr(std::string text) {
    return Var(Str(std::move(text)));
}
Value VPath(std::string text) {
    return Var(Path(std::move(text)));
}
Value Array(std::string elementSignature, std::vector<Value> elements) {
    return Value::Array(std::move(elementSignature), std::move(elements));
}
Value Dict(std::string keySignature, std::string valueSignature, Value::Entries entries) {
    return Value::Dict(std::move(keySignature), std::move(valueSignature), std::move(entries));
}

// A dictionary keyed by text of `keyType`; the value signature comes from the entries.
Value TextDict(int keyType, Named entries, std::string emptyValueSignature) {
    std::string valueSignature =
        entries.empty() ? emptyValueSignature : entries.front().second.Signature();
    Value::Entries typed;
    for (auto& [key, value] : entries) {
        typed.emplace_back(keyType == DBUS_TYPE_STRING ? Str(key) : Path(key), std::move(value));
    }
    return Dict(std::string(1, static_cast<char>(keyType)), valueSignature, std::move(typed));
}

Value Props(Named properties) {
    return TextDict(DBUS_TYPE_STRING, std::move(properties), "v");
}
Value Ifaces(Named interfaces) {
    return TextDict(DBUS_TYPE_STRING, std::move(interfaces), "a{sv}");
}
Value Objects(Named objects) {
    return TextDict(DBUS_TYPE_OBJECT_PATH, std::move(objects), "a{sa{sv}}");
}
// The outer dictionary keyed by strings, for keys that no object path may hold.
Value StringKeyedObjects(Named objects) {
    return TextDict(DBUS_TYPE_STRING, std::move(objects), "a{sa{sv}}");
}

constexpr char PoolIf[] = "org.storage.stratis1.pool";
constexpr char BlockDevIf[] = "org.storage.stratis1.blockdev";
constexpr char FilesystemIf[] = "org.storage.stratis1.filesystem";

std::pair<std::string, Value> PoolObject(std::string path, std::string name) {
    return {std::move(path), Ifaces({{PoolIf, Props({{"Name", VStr(std::move(name))}})}})};
}
std::pair<std::string, Value> BlockDevObject(std::string path, std::string pool) {
    return {std::move(path), Ifaces({{BlockDevIf, Props({{"Pool", VPath(std::move(pool))}})}})};
}
std::pair<std::string, Value> VolumeObject(std::string path, std::string pool,
                                           std::string name = "") {
    Named properties{{"Pool", VPath(std::move(pool))}};
    if (!name.empty()) {
        properties.emplace_back("Name", VStr(std::move(name)));
    }
    return {std::move(path), Ifaces({{FilesystemIf, Props(std::move(properties))}})};
}

Common::Error Walk(const std::vector<Value>& arguments, std::vector<StratisPool>& pools) {
    TestSupport::OwnedMessage reply = TestSupport::MakeMessage(arguments);
    DBusMessageIter iterator;
    if (!dbus_message_iter_init(reply.get(), &iterator)) {
        throw std::runtime_error("test reply without arguments");
    }
    return DuravOd::Impl::ReadManagedObjects(iterator, pools);
}

using TestSupport::DescribePools;

std::vector<StratisPool> PreviousList() {
    return {StratisPool{.ObjectPath = "/previous",
                        .Name = "kept",
                        .BlockDevs = {StratisBlockDev{.ObjectPath = "/previous/dev", .Tier = 3}},
                        .Volumes = {StratisVolume{.ObjectPath = "/previous/fs"}}}};
}

struct Raised {
    const char* function;
    uint32_t line;
    uint32_t code = Common::UnexpectedReply;
};

struct WalkCase {
    const char* behaviour;
    std::vector<Value> reply;
    std::vector<StratisPool> expected;  // on success
    Raised raised{nullptr, 0, 0};       // code 0: success expected
};

void ExpectRaised(const Common::Error& result, const Raised& raised) {
    ASSERT_TRUE(result.Failed());
    const Common::ErrorInfo* head = result.Head();
    EXPECT_EQ(head->code, raised.code);
    EXPECT_STREQ(head->location.function, raised.function);
    EXPECT_EQ(head->location.line, raised.line);
    EXPECT_EQ(head->location.id, DuravOd::Impl::ModuleLocationBase + raised.line);
    EXPECT_STREQ(head->location.file, "core/linex/poolbridge/impl/stratis");
    EXPECT_EQ(head->cause, nullptr);
}

void RunCase(const WalkCase& walkCase) {
    SCOPED_TRACE(walkCase.behaviour);
    std::vector<StratisPool> pools = PreviousList();
    Common::Error result = Walk(walkCase.reply, pools);
    if (walkCase.raised.code == 0) {
        EXPECT_FALSE(result.Failed());
        EXPECT_EQ(DescribePools(pools), DescribePools(walkCase.expected));
    } else {
        ExpectRaised(result, walkCase.raised);
        EXPECT_EQ(DescribePools(pools), DescribePools(PreviousList()));
    }
}

const Raised AtDict{"IterateDBusDict", 140};
const Raised AtValue{"ExtractFromDBusValue", 87};
const Raised AtVariant{"ExtractFromDBusVariant", 107};
const Raised AtBlockDev{"AddBlockDev", 216};
const Raised AtVolume{"AddVolume", 246};

TEST(ConfigurationWalk, PoolsComeOutInByteWiseOrderOfPath) {
    const WalkCase cases[] = {
        {"descending input comes out ascending",
         {Objects({PoolObject("/p/2", "two"), PoolObject("/p/1", "one")})},
         {StratisPool{.ObjectPath = "/p/1", .Name = "one"},
          StratisPool{.ObjectPath = "/p/2", .Name = "two"}}},
        {"a path that begins another comes first",
         {Objects(
             {PoolObject("/p/10", "ten"), PoolObject("/p/1", "one"), PoolObject("/p/1/a", "sub")})},
         {StratisPool{.ObjectPath = "/p/1", .Name = "one"},
          StratisPool{.ObjectPath = "/p/1/a", .Name = "sub"},
          StratisPool{.ObjectPath = "/p/10", .Name = "ten"}}},
        {"bytes above 0x7f order after ASCII, as unsigned bytes",
         {StringKeyedObjects({PoolObject("/p\xc3\xa9", "e-acute"), PoolObject("/pz", "z"),
                              PoolObject("/pA", "A")})},
         {StratisPool{.ObjectPath = "/pA", .Name = "A"},
          StratisPool{.ObjectPath = "/pz", .Name = "z"},
          StratisPool{.ObjectPath = "/p\xc3\xa9", .Name = "e-acute"}}},
    };
    for (const WalkCase& walkCase : cases) {
        RunCase(walkCase);
    }
}

TEST(ConfigurationWalk, MembersGatherUnderTheirPool) {
    const WalkCase cases[] = {
        {"members before their pool still land in it, and the pool's fields are filled",
         {Objects({VolumeObject("/fs/1", "/p/1", "first"),
                   BlockDevObject("/dev/1", "/p/1"),
                   {"/p/1", Ifaces({{PoolIf, Props({{"Uuid", VStr("u")},
                                                    {"Name", VStr("n")},
                                                    {"TotalPhysicalSize", VStr("10")},
                                                    {"TotalPhysicalUsed", VStr("4")}})}})},
                   VolumeObject("/fs/2", "/p/1", "second")})},
         {StratisPool{.ObjectPath = "/p/1",
                      .Uuid = "u",
                      .Name = "n",
                      .TotalPhysicalSize = "10",
                      .TotalPhysicalUsed = "4",
                      .BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1"}},
                      .Volumes = {StratisVolume{.ObjectPath = "/fs/1", .Name = "first"},
                                  StratisVolume{.ObjectPath = "/fs/2", .Name = "second"}}}}},
        {"a pool named only by a member is an empty placeholder in its sorted place",
         {Objects({PoolObject("/p/3", "three"), BlockDevObject("/dev/1", "/p/2"),
                   PoolObject("/p/1", "one")})},
         {StratisPool{.ObjectPath = "/p/1", .Name = "one"},
          StratisPool{.BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1"}}},
          StratisPool{.ObjectPath = "/p/3", .Name = "three"}}},
        {"interleaved members keep reply order within each pool",
         {Objects({VolumeObject("/fs/a", "/p/2"), VolumeObject("/fs/b", "/p/1"),
                   VolumeObject("/fs/c", "/p/2"), PoolObject("/p/1", "one"),
                   PoolObject("/p/2", "two")})},
         {StratisPool{.ObjectPath = "/p/1",
                      .Name = "one",
                      .Volumes = {StratisVolume{.ObjectPath = "/fs/b"}}},
          StratisPool{.ObjectPath = "/p/2",
                      .Name = "two",
                      .Volumes = {StratisVolume{.ObjectPath = "/fs/a"},
                                  StratisVolume{.ObjectPath = "/fs/c"}}}}},
        {"an object path that comes twice is processed twice",
         {Objects({PoolObject("/p/1", "old"), BlockDevObject("/dev/1", "/p/1"),
                   PoolObject("/p/1", "new"), BlockDevObject("/dev/1", "/p/1")})},
         {StratisPool{.ObjectPath = "/p/1",
                      .Name = "new",
                      .BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1"},
                                    StratisBlockDev{.ObjectPath = "/dev/1"}}}}},
        {"a property that comes twice is read twice and the last value stands",
         {Objects({{"/p/1",
                    Ifaces({{PoolIf, Props({{"Name", VStr("first")}, {"Name", VStr("last")}})}})},
                   {"/dev/1", Ifaces({{BlockDevIf, Props({{"Pool", VPath("/p/0")},
                                                          {"Tier", Var(U16(1))},
                                                          {"Pool", VPath("/p/1")},
                                                          {"Tier", Var(U16(2))}})}})}})},
         {StratisPool{.ObjectPath = "/p/1",
                      .Name = "last",
                      .BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1", .Tier = 2}}}}},
    };
    for (const WalkCase& walkCase : cases) {
        RunCase(walkCase);
    }
}

TEST(ConfigurationWalk, FieldsCarryTheDaemonsValuesUnchanged) {
    const WalkCase cases[] = {
        {"every field, size texts byte for byte, Tier 1",
         {Objects({{"/p/1", Ifaces({{PoolIf, Props({{"Uuid", VStr("0123abcd")},
                                                    {"Name", VStr("n\xc3\xa4me")},
                                                    {"TotalPhysicalSize", VStr(" 0012 GiB ")},
                                                    {"TotalPhysicalUsed", VStr("")}})}})},
                   {"/dev/1", Ifaces({{BlockDevIf, Props({{"Uuid", VStr("d")},
                                                          {"Devnode", VStr("/dev/sda")},
                                                          {"TotalPhysicalSize", VStr("1.5e3\tB")},
                                                          {"Tier", Var(U16(1))},
                                                          {"Pool", VPath("/p/1")}})}})},
                   {"/fs/1", Ifaces({{FilesystemIf, Props({{"Used", VStr("007")},
                                                           {"Pool", VPath("/p/1")},
                                                           {"Uuid", VStr("f")},
                                                           {"Name", VStr("fs")},
                                                           {"Devnode", VStr("/dev/x")}})}})}})},
         {StratisPool{.ObjectPath = "/p/1",
                      .Uuid = "0123abcd",
                      .Name = "n\xc3\xa4me",
                      .TotalPhysicalSize = " 0012 GiB ",
                      .BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1",
                                                    .Uuid = "d",
                                                    .Devnode = "/dev/sda",
                                                    .TotalPhysicalSize = "1.5e3\tB",
                                                    .Tier = 1}},
                      .Volumes = {StratisVolume{.ObjectPath = "/fs/1",
                                                .Uuid = "f",
                                                .Name = "fs",
                                                .Devnode = "/dev/x",
                                                .Used = "007"}}}}},
        {"absent properties leave defaults: Tier 0, empty texts",
         {Objects({BlockDevObject("/dev/1", "/p/1"), PoolObject("/p/1", "n")})},
         {StratisPool{.ObjectPath = "/p/1",
                      .Name = "n",
                      .BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1"}}}}},
        {"Tier 65535 stays unsigned",
         {Objects({{"/dev/1", Ifaces({{BlockDevIf, Props({{"Tier", Var(U16(65535))},
                                                          {"Pool", VPath("/p/1")}})}})}})},
         {StratisPool{.BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1", .Tier = 65535}}}}},
    };
    for (const WalkCase& walkCase : cases) {
        RunCase(walkCase);
    }
}

TEST(ConfigurationWalk, WhatIsNotReadCannotFail) {
    Value garbage = Var(Array("{sv}", {}));
    const WalkCase cases[] = {
        {"objects without the three interfaces add nothing, whatever they hold",
         {Objects({{"/m", Ifaces({{"org.storage.stratis1.Manager",
                                   Props({{"Version", Var(U32(3))}, {"Name", Var(I32(-1))}})},
                                  {"org.freedesktop.DBus.Properties", Props({})},
                                  {"org.storage.stratis1.Pool", Props({{"Name", garbage}})}})},
                   PoolObject("/p/1", "one")})},
         {StratisPool{.ObjectPath = "/p/1", .Name = "one"}}},
        {"unknown and case-differing properties are skipped, whatever their type",
         {Objects(
             {{"/p/1", Ifaces({{PoolIf, Props({{"name", Var(U32(1))},
                                               {"Extra", garbage},
                                               {"Name", VStr("one")}})}})},
              {"/dev/1", Ifaces({{BlockDevIf, Props({{"tier", Var(U32(9))},
                                                     {"Pool", VPath("/p/1")},
                                                     {"Paths", Var(Array("s", {Str("x")}))}})}})},
              {"/fs/1", Ifaces({{FilesystemIf,
                                 Props({{"Created", Var(I32(5))}, {"Pool", VPath("/p/1")}})}})}})},
         {StratisPool{.ObjectPath = "/p/1",
                      .Name = "one",
                      .BlockDevs = {StratisBlockDev{.ObjectPath = "/dev/1"}},
                      .Volumes = {StratisVolume{.ObjectPath = "/fs/1"}}}}},
        {"interfaces whose properties are no dictionary are skipped unless they are read",
         {TextDict(DBUS_TYPE_OBJECT_PATH,
                   {{"/m", TextDict(DBUS_TYPE_STRING, {{"org.example", Var(U32(1))}}, "")}}, "")},
         {}},
        {"plain strings in place of variants under other interfaces are skipped",
         {TextDict(DBUS_TYPE_OBJECT_PATH,
                   {{"/m", TextDict(DBUS_TYPE_STRING,
                                    {{"org.example",
                                      TextDict(DBUS_TYPE_STRING, {{"Name", Str("x")}}, "")}},
                                    "")}},
                   "")},
         {}},
        {"an empty dictionary empties the list", {Objects({})}, {}},
        {"objects without interfaces and a pool without properties",
         {Objects({{"/m", Ifaces({})}, {"/p/1", Ifaces({{PoolIf, Props({})}})}})},
         {StratisPool{.ObjectPath = "/p/1"}}},
        {"only the first argument is read",
         {Objects({PoolObject("/p/1", "one")}), Str("ignored"), I32(7)},
         {StratisPool{.ObjectPath = "/p/1", .Name = "one"}}},
    };
    for (const WalkCase& walkCase : cases) {
        RunCase(walkCase);
    }
}

TEST(ConfigurationWalk, TheFirstProblemIsTheResultAndTheListStays) {
    Named plainStrings{{"Name", Str("one")}};
    const WalkCase cases[] = {
        {"a Tier holding a uint32",
         {Objects({{"/dev/1", Ifaces({{BlockDevIf, Props({{"Tier", Var(U32(1))},
                                                          {"Pool", VPath("/p/1")}})}})}})},
         {},
         AtValue},
        {"a Pool holding a string, not an object path",
         {Objects({{"/fs/1", Ifaces({{FilesystemIf, Props({{"Pool", VStr("/p/1")}})}})}})},
         {},
         AtValue},
        {"a read property that is a plain string, not a variant",
         {TextDict(
             DBUS_TYPE_OBJECT_PATH,
             {{"/p/1", TextDict(DBUS_TYPE_STRING,
                                {{PoolIf, TextDict(DBUS_TYPE_STRING, plainStrings, "")}}, "")}},
             "")},
         {},
         AtVariant},
        {"a filesystem without Pool, beside sound objects",
         {Objects({PoolObject("/p/1", "one"),
                   VolumeObject("/fs/1", "/p/1"),
                   {"/fs/2", Ifaces({{FilesystemIf, Props({{"Name", VStr("orphan")}})}})},
                   BlockDevObject("/dev/1", "/p/1")})},
         {},
         AtVolume},
        {"a block device without Pool",
         {Objects({{"/dev/1", Ifaces({{BlockDevIf, Props({{"Tier", Var(U16(1))}})}})}})},
         {},
         AtBlockDev},
        {"the earlier of two problems in reply order",
         {Objects({{"/fs/1", Ifaces({{FilesystemIf, Props({})}})},
                   {"/dev/1", Ifaces({{BlockDevIf, Props({{"Tier", Var(U32(1))}})}})}})},
         {},
         AtVolume},
        {"a reply argument that is a string", {Str("a{oa{sa{sv}}}")}, {}, AtDict},
        {"a reply argument that is an array of strings", {Array("s", {Str("/p/1")})}, {}, AtDict},
        {"objects whose interfaces are strings",
         {TextDict(DBUS_TYPE_OBJECT_PATH, {{"/p/1", Str(PoolIf)}}, "")},
         {},
         AtDict},
        {"a pool interface whose properties are a variant",
         {TextDict(DBUS_TYPE_OBJECT_PATH,
                   {{"/p/1", TextDict(DBUS_TYPE_STRING, {{PoolIf, Var(U32(1))}}, "")}}, "")},
         {},
         AtDict},
    };
    for (const WalkCase& walkCase : cases) {
        RunCase(walkCase);
    }
}

// Keys that are not text are never read as text: the dictionary is refused as a whole.
TEST(ConfigurationWalk, KeysOfAnotherTypeAreRefused) {
    auto poolInterfaces = Ifaces({{PoolIf, Props({{"Name", VStr("one")}})}});
    const WalkCase cases[] = {
        {"integer object keys",
         {Dict("i", poolInterfaces.Signature(), {{I32(1), poolInterfaces}})},
         {},
         AtDict},
        {"integer interface keys",
         {TextDict(DBUS_TYPE_OBJECT_PATH,
                   {{"/p/1", Dict("u", "a{sv}", {{U32(7), Props({{"Name", VStr("one")}})}})}}, "")},
         {},
         AtDict},
        {"integer property keys in a pool",
         {TextDict(DBUS_TYPE_OBJECT_PATH,
                   {{"/p/1", TextDict(DBUS_TYPE_STRING,
                                      {{PoolIf, Dict("q", "v", {{U16(1), VStr("one")}})}}, "")}},
                   "")},
         {},
         AtDict},
        {"an empty dictionary with integer keys", {Dict("i", "a{sa{sv}}", {})}, {}, AtDict},
    };
    for (const WalkCase& walkCase : cases) {
        RunCase(walkCase);
    }
}

TEST(ConfigurationWalk, WalkingTwiceIntoTheSameListGivesTheSameList) {
    std::vector<Value> reply{
        Objects({PoolObject("/p/1", "one"), BlockDevObject("/dev/1", "/p/1")})};
    std::vector<StratisPool> pools = PreviousList();
    ASSERT_FALSE(Walk(reply, pools).Failed());
    std::string first = DescribePools(pools);
    ASSERT_FALSE(Walk(reply, pools).Failed());
    EXPECT_EQ(DescribePools(pools), first);
    EXPECT_EQ(pools.size(), 1u);
}

TEST(ConfigurationWalk, ALargeReplyIsReadWhole) {
    constexpr int PoolCount = 100;
    constexpr int VolumesPerPool = 100;
    constexpr int BlockDevsPerPool = 4;
    Named objects;
    for (int pool = PoolCount - 1; pool >= 0; --pool) {
        std::string poolPath = "/org/storage/stratis1/pool" + std::to_string(pool);
        for (int volume = 0; volume < VolumesPerPool; ++volume) {
            objects.push_back(VolumeObject(poolPath + "/fs" + std::to_string(volume), poolPath,
                                           "fs" + std::to_string(volume)));
        }
        for (int dev = 0; dev < BlockDevsPerPool; ++dev) {
            objects.push_back(BlockDevObject(poolPath + "/dev" + std::to_string(dev), poolPath));
        }
        objects.push_back(PoolObject(poolPath, "pool" + std::to_string(pool)));
    }
    ASSERT_GE(objects.size(), 10000u);

    std::vector<StratisPool> pools;
    ASSERT_FALSE(Walk({Objects(std::move(objects))}, pools).Failed());

    ASSERT_EQ(pools.size(), static_cast<size_t>(PoolCount));
    for (size_t i = 1; i < pools.size(); ++i) {
        EXPECT_LT(pools[i - 1].ObjectPath, pools[i].ObjectPath);
    }
    for (const StratisPool& pool : pools) {
        std::string number = pool.ObjectPath.substr(pool.ObjectPath.rfind("pool") + 4);
        EXPECT_EQ(pool.Name, "pool" + number);
        ASSERT_EQ(pool.Volumes.size(), static_cast<size_t>(VolumesPerPool));
        ASSERT_EQ(pool.BlockDevs.size(), static_cast<size_t>(BlockDevsPerPool));
        EXPECT_EQ(pool.Volumes.back().ObjectPath, pool.ObjectPath + "/fs99");
        EXPECT_EQ(pool.Volumes.back().Name, "fs99");
        EXPECT_EQ(pool.BlockDevs.front().ObjectPath, pool.ObjectPath + "/dev0");
    }
}

}  // namespace
