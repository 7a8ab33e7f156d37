// SPDX-License-Identifier: MIT
// What each generation's API looks like: its interfaces, their revisions, methods and
// properties, and that every property's value has the type the interface declares.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "ApiSurface.h"
#include "SimModelFixture.h"

namespace PoolbridgeSim::Testing {
namespace {

std::vector<std::string> NamesOfInterfaces(const ApiSurface& surface, ObjectKind kind) {
    std::vector<std::string> names;
    for (const InterfaceSpec& interface : surface.InterfacesOf(kind)) {
        names.push_back(interface.name);
    }
    return names;
}

std::vector<std::string> PropertyNames(const InterfaceSpec& interface) {
    std::vector<std::string> names;
    for (const PropertySpec& property : interface.properties) {
        names.emplace_back(property.name);
    }
    return names;
}

bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ApiSurfaces, OneXHasOneInterfacePerKindWithItsSchema) {
    const ApiSurface surface(ApiGeneration::V1);
    EXPECT_EQ(NamesOfInterfaces(surface, ObjectKind::Pool),
              std::vector<std::string>{"org.storage.stratis1.pool"});
    const InterfaceSpec& blockDev = surface.InterfacesOf(ObjectKind::BlockDev).front();
    EXPECT_EQ(blockDev.properties.size(), PropertySchema(ObjectKind::BlockDev).size());
    EXPECT_EQ(blockDev.methods, MethodSet::BlockDev1);
    EXPECT_EQ(surface.WireCode(ReturnCode::Busy), 3);
    EXPECT_TRUE(surface.ListsManagerAndStandardInterfaces());
}

TEST(ApiSurfaces, TwoXHasBaseAndRevisionsAndFetchPropertiesForTheSizes) {
    const ApiSurface surface(ApiGeneration::V2);
    const std::string p = "org.storage.stratis2.";
    EXPECT_EQ(NamesOfInterfaces(surface, ObjectKind::Pool),
              (std::vector<std::string>{p + "pool", p + "pool.r1", p + "pool.r3", p + "pool.r4",
                                        p + "FetchProperties", p + "FetchProperties.r1",
                                        p + "FetchProperties.r2", p + "FetchProperties.r3",
                                        p + "FetchProperties.r4"}));
    EXPECT_EQ(NamesOfInterfaces(surface, ObjectKind::Filesystem).size(), 2u + 5u);
    EXPECT_EQ(NamesOfInterfaces(surface, ObjectKind::BlockDev).size(), 3u + 5u);

    const InterfaceSpec& base = *surface.Find(ObjectKind::Pool, p + "pool");
    EXPECT_EQ(PropertyNames(base), (std::vector<std::string>{"Name", "Uuid"})) << "no sizes";
    EXPECT_EQ(base.methods, MethodSet::Pool2Base);
    EXPECT_EQ(surface.Find(ObjectKind::Pool, p + "pool.r1")->methods, MethodSet::Pool2Revised);
    EXPECT_EQ(surface.Find(ObjectKind::Manager, p + "Manager")->methods, MethodSet::Manager2Base);
    EXPECT_EQ(surface.Find(ObjectKind::Manager, p + "Manager.r3")->methods,
              MethodSet::Manager2Keyed);
    EXPECT_EQ(surface.Find(ObjectKind::Manager, p + "Manager.r4")->methods,
              MethodSet::Manager2Clevis);

    const InterfaceSpec& fetch = *surface.Find(ObjectKind::Pool, p + "FetchProperties.r3");
    ASSERT_TRUE(fetch.fetchesProperties);
    std::vector<std::string> keys;
    for (const PropertySpec& key : fetch.fetchKeys) {
        keys.emplace_back(key.name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"TotalPhysicalSize", "TotalPhysicalUsed", "HasCache",
                                              "KeyDescription", "ClevisInfo"}));
    EXPECT_EQ(surface.WireCode(ReturnCode::Busy), 3);
    EXPECT_FALSE(surface.ListsManagerAndStandardInterfaces());
}

TEST(ApiSurfaces, ThreeXHasRevisionsZeroToEightWithTheirOwnProperties) {
    const ApiSurface surface(ApiGeneration::V3);
    for (ObjectKind kind :
         {ObjectKind::Manager, ObjectKind::Pool, ObjectKind::Filesystem, ObjectKind::BlockDev}) {
        EXPECT_EQ(surface.InterfacesOf(kind).size(), 9u);
    }
    const std::string p = "org.storage.stratis3.";
    const auto pool = [&](int revision) {
        return PropertyNames(
            *surface.Find(ObjectKind::Pool, p + "pool.r" + std::to_string(revision)));
    };
    EXPECT_TRUE(Has(pool(0), "KeyDescription"));
    EXPECT_FALSE(Has(pool(0), "FsLimit"));
    EXPECT_TRUE(Has(pool(1), "FsLimit"));
    EXPECT_TRUE(Has(pool(7), "ClevisInfo"));
    EXPECT_FALSE(Has(pool(8), "ClevisInfo"));
    EXPECT_TRUE(Has(pool(8), "ClevisInfos"));
    EXPECT_TRUE(Has(pool(8), "VolumeKeyLoaded"));

    EXPECT_EQ(surface.Find(ObjectKind::Pool, p + "pool.r5")->methods, MethodSet::Pool3Sized);
    EXPECT_EQ(surface.Find(ObjectKind::Pool, p + "pool.r6")->methods, MethodSet::Pool3Limited);
    EXPECT_EQ(surface.Find(ObjectKind::Manager, p + "Manager.r4")->methods,
              MethodSet::Manager3Redundancy);
    EXPECT_EQ(surface.Find(ObjectKind::Manager, p + "Manager.r5")->methods,
              MethodSet::Manager3Plain);
    EXPECT_EQ(surface.Find(ObjectKind::Manager, p + "Manager.r8")->methods,
              MethodSet::Manager3Tokens);
    EXPECT_EQ(surface.Find(ObjectKind::BlockDev, p + "blockdev.r2")->methods,
              MethodSet::BlockDevNewer);
    EXPECT_EQ(surface.Find(ObjectKind::BlockDev, p + "blockdev.r3")->methods, MethodSet::None)
        << "UserInfo is a writable property from r3 on";
    EXPECT_EQ(surface.Find(ObjectKind::Pool, p + "pool.r9"), nullptr);
    EXPECT_EQ(surface.WireCode(ReturnCode::Busy), 1);
    EXPECT_EQ(surface.WireCode(ReturnCode::Ok), 0);
}

// The D-Bus type that a value goes out as; empty for the empty value, which takes any type.
std::string TypeOf(const PropertyValue& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::string>) {
                return "s";
            } else if constexpr (std::is_same_v<Held, ObjectPathValue>) {
                return "o";
            } else if constexpr (std::is_same_v<Held, std::uint16_t>) {
                return "q";
            } else if constexpr (std::is_same_v<Held, std::uint64_t>) {
                return "t";
            } else if constexpr (std::is_same_v<Held, bool>) {
                return "b";
            } else if constexpr (std::is_same_v<Held, OptionalText>) {
                return "(bs)";
            } else if constexpr (std::is_same_v<Held, TextInVariant> ||
                                 std::is_same_v<Held, BoolInVariant>) {
                return "v";
            } else {
                return "";
            }
        },
        value);
}

class EveryGeneration : public ::testing::TestWithParam<ApiGeneration> {};

INSTANTIATE_TEST_SUITE_P(All, EveryGeneration,
                         ::testing::Values(ApiGeneration::V1, ApiGeneration::V2, ApiGeneration::V3),
                         [](const auto& info) {
                             return "V" + std::to_string(static_cast<int>(info.param));
                         });

TEST_P(EveryGeneration, EveryPropertyAndFetchedKeyHasTheTypeItsInterfaceDeclares) {
    SimModel::Settings settings;
    settings.seed = 42;
    settings.clock = [] { return FixedClock; };
    settings.generation = GetParam();
    SimModel model(std::move(settings));
    const std::string pool = model.CreatePool("p", {}, {"/dev/a"}).value.poolPath;
    model.CreateFilesystems(pool, std::vector<std::string>{"fs"});
    model.AddCacheDevs(pool, {"/dev/c"});
    const ApiSurface surface(GetParam());
    std::size_t checked = 0;
    for (const auto& [number, kind] : model.Objects()) {
        const std::string path = model.Naming().PathOf(number);
        for (const InterfaceSpec& interface : surface.InterfacesOf(kind)) {
            for (const auto* specs : {&interface.properties, &interface.fetchKeys}) {
                for (const PropertySpec& spec : *specs) {
                    const std::string type = TypeOf(ValueOf(model, path, spec.property));
                    EXPECT_TRUE(type.empty() || type == spec.signature)
                        << interface.name << "." << spec.name << " is " << type << ", declared "
                        << spec.signature;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace PoolbridgeSim::Testing
