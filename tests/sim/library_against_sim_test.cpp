// SPDX-License-Identifier: MIT
// The library against the simulator: every operation of a StratisClient sent to a fresh
// poolbridge-sim on the private bus, and what the host reads back, once for each generation of
// the daemon's API the simulator serves. Each side has tests of its own; these show that the
// two agree on the wire: names, reply shapes, return codes, the records the configuration walk
// fills and the object paths that go back and forth, and that a host built for 1.x reads the
// same records from every generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SimulatorClientTest.h"
#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "support/BusTest.h"

namespace {

using DuravOd::StratisBlockDev;
using DuravOd::StratisClient;
using DuravOd::StratisPool;

const std::string SmallDevice = "/dev/sim/small";
// What the simulator reports for each of its default 1 GiB devices, in 512-byte sectors.
const std::string OneGiBInSectors = "2097152";

// One generation of the daemon's API as the simulator serves it, with what differs for a host.
struct Generation {
    int api;
    std::string managerPath;
    int firstNumber;                 // of the objects' counter
    std::string filesystemDevnodes;  // the folder of the filesystems' device nodes
    uint32_t lineOffset;             // of the library's raise lines for this generation's calls
};

const Generation Generations[] = {
    {1, "/org/storage/stratis1", 1, "/stratis", 0},
    {2, "/org/storage/stratis2", 0, "/dev/stratis", 400},
    {3, "/org/storage/stratis3", 0, "/dev/stratis", 700},
};

void PrintTo(const Generation& generation, std::ostream* out) {
    *out << "api " << generation.api;
}

bool IsDecimal(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsStratisUuid(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool IsZero(const Common::Guid& guid) {
    const Common::Guid zero{};
    return guid.data1 == zero.data1 && guid.data2 == zero.data2 && guid.data3 == zero.data3 &&
           std::equal(std::begin(guid.data4), std::end(guid.data4), std::begin(zero.data4));
}

const StratisPool* FindPool(const std::vector<StratisPool>& pools, const std::string& path) {
    return SimTest::FirstWhere(pools,
                               [&](const StratisPool& pool) { return pool.ObjectPath == path; });
}

const StratisBlockDev* FindBlockDev(const StratisPool& pool, const std::string& devnode) {
    return SimTest::FirstWhere(pool.BlockDevs,
                               [&](const StratisBlockDev& dev) { return dev.Devnode == devnode; });
}

// Every field of every record on one line each, so that two configurations compare whole.
std::string Summary(const std::vector<StratisPool>& pools) {
    std::string text;
    for (const StratisPool& pool : pools) {
        text += "pool " + pool.ObjectPath + " " + pool.Uuid + " " + pool.Name + " " +
                pool.TotalPhysicalSize + " " + pool.TotalPhysicalUsed + "\n";
        for (const StratisBlockDev& dev : pool.BlockDevs) {
            text += "  blockdev " + dev.ObjectPath + " " + dev.Uuid + " " + dev.Devnode + " " +
                    dev.TotalPhysicalSize + " tier " + std::to_string(dev.Tier) + "\n";
        }
        for (const DuravOd::StratisVolume& volume : pool.Volumes) {
            text += "  volume " + volume.ObjectPath + " " + volume.Uuid + " " + volume.Name + " " +
                    volume.Devnode + " " + volume.Used + "\n";
        }
    }
    return text;
}

// A fresh simulator per test, serving the private bus, with one device under the daemon's
// minimum size (every other device path is 1 GiB), and a client of the library connected to
// that bus.
class LibraryAgainstSimulator : public SimTest::SimulatorClientTest,
                                public ::testing::WithParamInterface<Generation> {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        StartSimulatorAndClient({POOLBRIDGE_SIM_PROGRAM, "--address", Bus().Address(), "--device",
                                 SmallDevice + "=512MiB", "--api", std::to_string(GetParam().api)});
    }

    void ExpectSuccess(const Common::Error& result) {
        EXPECT_FALSE(result.Failed()) << result.Describe();
    }

    std::vector<StratisPool> Configuration() {
        std::vector<StratisPool> pools;
        Common::Error result = client_->GetConfiguration(pools);
        EXPECT_FALSE(result.Failed()) << result.Describe();
        return pools;
    }

    static const std::string& ManagerPath() { return GetParam().managerPath; }
    // The path of the object the daemon's counter gave `count` numbers before.
    static std::string ObjectPath(int count) {
        return ManagerPath() + "/" + std::to_string(GetParam().firstNumber + count);
    }
    static uint32_t Line(uint32_t line) { return line + GetParam().lineOffset; }
};

TEST_P(LibraryAgainstSimulator, DaemonVersionIsOfTheGenerationsApi) {
    std::string version = "kept";
    Common::Error result = client_->GetDaemonVersion(version);

    ASSERT_FALSE(result.Failed()) << result.Describe();
    std::vector<std::string> parts(1);
    for (char c : version) {
        if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    ASSERT_EQ(parts.size(), 3u) << version;
    EXPECT_EQ(parts[0], std::to_string(GetParam().api)) << version;
    EXPECT_TRUE(IsDecimal(parts[1]) && IsDecimal(parts[2])) << version;
}

TEST_P(LibraryAgainstSimulator, CreatedPoolsAreListedWithTheirDataDevices) {
    struct Created {
        std::string name;
        std::vector<std::string> devices;
        std::string totalSectors;
        std::string path;
    };
    std::vector<Created> created = {
        {"tank", {"/dev/sim/disk1", "/dev/sim/disk2"}, "4194304", ""},
        {"vault", {"/dev/sim/disk3"}, OneGiBInSectors, ""},
    };
    for (Created& pool : created) {
        pool.path = NewPool(pool.name, pool.devices);
    }

    const std::vector<StratisPool> pools = Configuration();

    ASSERT_EQ(pools.size(), created.size()) << Summary(pools);
    for (const Created& expected : created) {
        SCOPED_TRACE(expected.name);
        const StratisPool* pool = FindPool(pools, expected.path);
        ASSERT_NE(pool, nullptr) << expected.path << " is not listed:\n" << Summary(pools);
        EXPECT_EQ(pool->Name, expected.name);
        EXPECT_TRUE(IsStratisUuid(pool->Uuid)) << pool->Uuid;
        EXPECT_FALSE(IsZero(DuravOd::ConvertStratisUuid(pool->Uuid))) << pool->Uuid;
        EXPECT_EQ(pool->TotalPhysicalSize, expected.totalSectors);
        if (GetParam().api == 1) {
            EXPECT_EQ(pool->TotalPhysicalUsed, "0");
        } else {
            EXPECT_TRUE(IsDecimal(pool->TotalPhysicalUsed)) << "the newer daemons count metadata";
        }
        EXPECT_TRUE(pool->Volumes.empty());
        ASSERT_EQ(pool->BlockDevs.size(), expected.devices.size()) << Summary(pools);
        for (const std::string& devnode : expected.devices) {
            const StratisBlockDev* dev = FindBlockDev(*pool, devnode);
            ASSERT_NE(dev, nullptr) << devnode << " is not in the pool:\n" << Summary(pools);
            EXPECT_EQ(dev->Tier, 0);
            EXPECT_EQ(dev->TotalPhysicalSize, OneGiBInSectors);
            EXPECT_TRUE(IsStratisUuid(dev->Uuid)) << dev->Uuid;
            EXPECT_TRUE(dev->ObjectPath.starts_with(ManagerPath() + "/")) << dev->ObjectPath;
        }
    }
}

TEST_P(LibraryAgainstSimulator, CacheDevicesJoinThePoolAtTierOne) {
    const std::string tank = NewPool("tank", {"/dev/sim/disk1"});

    ExpectSuccess(client_->AddCacheDevices(tank, {"/dev/sim/ssd1", "/dev/sim/ssd2"}));

    const std::vector<StratisPool> pools = Configuration();
    ASSERT_EQ(pools.size(), 1u);
    ASSERT_EQ(pools[0].BlockDevs.size(), 3u) << Summary(pools);
    const std::pair<std::string, uint16_t> tiers[] = {
        {"/dev/sim/disk1", 0}, {"/dev/sim/ssd1", 1}, {"/dev/sim/ssd2", 1}};
    for (const auto& [devnode, tier] : tiers) {
        const StratisBlockDev* dev = FindBlockDev(pools[0], devnode);
        ASSERT_NE(dev, nullptr) << devnode << " is not in the pool:\n" << Summary(pools);
        EXPECT_EQ(dev->Tier, tier) << devnode;
        EXPECT_EQ(dev->TotalPhysicalSize, OneGiBInSectors) << devnode;
    }
}

TEST_P(LibraryAgainstSimulator, CreatedFilesystemIsListedUnderItsPool) {
    const std::string tank = NewPool("tank", {"/dev/sim/disk1"});
    NewPool("vault", {"/dev/sim/disk2"});

    std::string filesystem = "kept";
    Common::Error result = client_->CreateFilesystem(tank, "home", filesystem);

    ASSERT_FALSE(result.Failed()) << result.Describe();
    const std::vector<StratisPool> pools = Configuration();
    const StratisPool* pool = FindPool(pools, tank);
    ASSERT_NE(pool, nullptr) << Summary(pools);
    ASSERT_EQ(pool->Volumes.size(), 1u) << Summary(pools);
    const DuravOd::StratisVolume& volume = pool->Volumes[0];
    EXPECT_EQ(volume.ObjectPath, filesystem);
    EXPECT_EQ(volume.Name, "home");
    EXPECT_EQ(volume.Devnode, GetParam().filesystemDevnodes + "/tank/home");
    EXPECT_TRUE(IsStratisUuid(volume.Uuid)) << volume.Uuid;
    EXPECT_TRUE(IsDecimal(volume.Used)) << volume.Used;
    for (const StratisPool& other : pools) {
        EXPECT_TRUE(other.ObjectPath == tank || other.Volumes.empty()) << Summary(pools);
    }
}

TEST_P(LibraryAgainstSimulator, DestroyingTheFilesystemsThenThePoolEmptiesTheConfiguration) {
    const std::string tank = NewPool("tank", {"/dev/sim/disk1", "/dev/sim/disk2"});
    ExpectSuccess(client_->AddCacheDevices(tank, {"/dev/sim/ssd1"}));
    const std::string home = NewFilesystem(tank, "home");
    const std::string backup = NewFilesystem(tank, "backup");

    ExpectSuccess(client_->DestroyFilesystem(tank, home));
    std::vector<StratisPool> pools = Configuration();
    ASSERT_EQ(pools.size(), 1u);
    ASSERT_EQ(pools[0].Volumes.size(), 1u) << Summary(pools);
    EXPECT_EQ(pools[0].Volumes[0].ObjectPath, backup);

    ExpectSuccess(client_->DestroyFilesystem(tank, backup));
    ExpectSuccess(client_->DestroyPool(tank));

    pools = Configuration();
    EXPECT_TRUE(pools.empty()) << Summary(pools);
}

TEST_P(LibraryAgainstSimulator, ObjectsAreNumberedFromOneCounterThatNeverReusesANumber) {
    const std::string tank = NewPool("tank", {"/dev/sim/disk2", "/dev/sim/disk1"});
    EXPECT_EQ(tank, ObjectPath(0)) << "the pool comes before its devices";
    EXPECT_EQ(NewFilesystem(tank, "home"), ObjectPath(3));
    ExpectSuccess(client_->AddCacheDevices(tank, {"/dev/sim/ssd1"}));

    std::vector<StratisPool> pools = Configuration();
    ASSERT_EQ(pools.size(), 1u);
    const std::pair<std::string, int> numbers[] = {
        {"/dev/sim/disk2", 1}, {"/dev/sim/disk1", 2}, {"/dev/sim/ssd1", 4}};
    for (const auto& [devnode, number] : numbers) {
        const StratisBlockDev* dev = FindBlockDev(pools[0], devnode);
        ASSERT_NE(dev, nullptr) << devnode << " is not in the pool:\n" << Summary(pools);
        EXPECT_EQ(dev->ObjectPath, ObjectPath(number)) << devnode;
    }

    ExpectSuccess(client_->DestroyFilesystem(tank, ObjectPath(3)));
    EXPECT_EQ(NewFilesystem(tank, "home"), ObjectPath(5));
    ExpectSuccess(client_->DestroyFilesystem(tank, ObjectPath(5)));
    ExpectSuccess(client_->DestroyPool(tank));

    EXPECT_EQ(NewPool("tank", {"/dev/sim/disk1"}), ObjectPath(6));
    pools = Configuration();
    ASSERT_EQ(pools.size(), 1u);
    ASSERT_EQ(pools[0].BlockDevs.size(), 1u) << Summary(pools);
    EXPECT_EQ(pools[0].BlockDevs[0].ObjectPath, ObjectPath(7));
}

// What the host must see for one call: success (code 0), the operation's StratisRequestFailed
// over the daemon's return code and message, or the bus's error with its name.
struct Outcome {
    uint32_t code = 0;
    const char* function = nullptr;
    uint32_t line = 0;
    uint64_t retCode = 0;
    std::optional<std::string> message;  // not compared when the daemon's text is its own
    std::string busErrorName;
    const char* causeFunction = "CheckStratisMethodResult";
};

Outcome Succeeds() {
    return {};
}

Outcome Refused(const char* function, uint32_t line, uint64_t retCode,
                std::optional<std::string> message) {
    return {Common::StratisRequestFailed, function, line, retCode, std::move(message), ""};
}

// A newer daemon's "nothing to do" for a create, as the 1.x daemon's refusal of a name in use.
Outcome NameInUse(const char* function, uint32_t line, std::string name) {
    return {Common::StratisRequestFailed, function, line, 2, std::move(name), "",
            "CheckChangedResult"};
}

Outcome FailsOnTheBus(const char* function, uint32_t line, std::string name) {
    return {Common::DBusFailure, function, line, 0, std::nullopt, std::move(name)};
}

void ExpectOutcome(const Common::Error& result, const Outcome& expected) {
    if (expected.code == 0) {
        EXPECT_FALSE(result.Failed()) << result.Describe();
        return;
    }
    ASSERT_TRUE(result.Failed());
    const Common::ErrorInfo* head = result.Head();
    EXPECT_EQ(head->code, expected.code) << result.Describe();
    EXPECT_STREQ(head->location.function, expected.function);
    EXPECT_EQ(head->location.line, expected.line) << result.Describe();
    if (expected.code == Common::DBusFailure) {
        EXPECT_EQ(head->cause, nullptr) << result.Describe();
        EXPECT_STREQ(Common::ErrorTextField(head, "Name"), expected.busErrorName.c_str());
        return;
    }
    const Common::ErrorInfo* cause = head->cause;
    ASSERT_NE(cause, nullptr) << result.Describe();
    EXPECT_EQ(cause->code, Common::StratisReturnCode) << result.Describe();
    EXPECT_STREQ(cause->location.function, expected.causeFunction);
    EXPECT_EQ(cause->cause, nullptr);
    EXPECT_EQ(Common::ErrorIntField(cause, "RetCode"), expected.retCode) << result.Describe();
    if (expected.message) {
        EXPECT_STREQ(Common::ErrorTextField(cause, "Message"), expected.message->c_str());
    }
}

// The objects the table's calls aim at.
struct Scene {
    std::string tank;
    std::string tankUuid;
    std::string home;
    std::string other;
    std::string otherUuid;
    std::string nothing;
};

struct UnchangingCall {
    const char* behaviour;
    std::function<Common::Error(StratisClient&, std::string& output)> call;
    Outcome expected;
};

// The 1.x daemon's answers, and where 2.x and 3.x answer otherwise, theirs: they take a create
// of what is there already as done (reported as the 1.x refusal), tell a pool name in use with
// other devices apart, use return code 1 for every 3.x refusal, word their refusals otherwise
// (2.x engine errors say so), do nothing for the manager's own path, and 3.x makes a cache only
// of at least one device, with InitCache, after asking whether the pool has one.
std::vector<UnchangingCall> UnchangingCalls(const Scene& s, const Generation& g) {
    const bool first = g.api == 1;
    const bool third = g.api == 3;
    const uint32_t o = g.lineOffset;
    auto own = [first](std::string text) {
        return first ? std::optional<std::string>(std::move(text)) : std::nullopt;
    };
    const std::string unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
    const std::string manager = g.managerPath;
    // 3.x adds cache devices with InitCache to a pool without a cache.
    const uint32_t cacheRefused = third ? 1338 : 468 + o;
    return {
        {"pool name in use with other devices",
         [](StratisClient& c, std::string& out) {
             return c.CreatePool("tank", {"/dev/sim/disk3"}, out);
         },
         first ? Refused("CreatePool", 438, 2, "tank")
               : Refused("CreatePool", 438 + o, 1, std::nullopt)},
        {"pool of that name with the same devices",
         [](StratisClient& c, std::string& out) {
             return c.CreatePool("tank", {"/dev/sim/disk1"}, out);
         },
         first ? Refused("CreatePool", 438, 2, "tank") : NameInUse("CreatePool", 445 + o, "tank")},
        {"device already in another pool",
         [](StratisClient& c, std::string& out) {
             return c.CreatePool("spare", {"/dev/sim/disk3", "/dev/sim/disk1"}, out);
         },
         Refused("CreatePool", 438 + o, 1,
                 own("Device /dev/sim/disk1 already belongs to Stratis pool " + s.tankUuid))},
        {"device under 1 GiB",
         [](StratisClient& c, std::string& out) {
             return c.CreatePool("spare", {SmallDevice}, out);
         },
         Refused("CreatePool", 438 + o, 1,
                 own(SmallDevice + " too small, minimum 1073741824 bytes"))},
        {"cache device of another pool",
         [&s](StratisClient& c, std::string&) {
             return c.AddCacheDevices(s.tank, {"/dev/sim/disk2"});
         },
         Refused("AddCacheDevices", cacheRefused, 1,
                 own("Device /dev/sim/disk2 already belongs to Stratis pool " + s.otherUuid))},
        {"filesystem name in use",
         [&s](StratisClient& c, std::string& out) {
             return c.CreateFilesystem(s.tank, "home", out);
         },
         first ? Refused("CreateFilesystem", 495, 2, "home")
               : NameInUse("CreateFilesystem", 504 + o, "home")},
        {"pool with filesystems remaining",
         [&s](StratisClient& c, std::string&) { return c.DestroyPool(s.tank); },
         Refused(
             "DestroyPool", 527 + o, third ? 1 : 3,
             std::string(g.api == 2 ? "Engine error: " : "") + "filesystems remaining on pool")},
        {"the manager as the pool to destroy",
         [manager](StratisClient& c, std::string&) { return c.DestroyPool(manager); },
         first ? Refused("DestroyPool", 527, 4, std::nullopt) : Succeeds()},
        {"filesystem in a pool that does not exist",
         [&s](StratisClient& c, std::string& out) {
             return c.CreateFilesystem(s.nothing, "fs", out);
         },
         FailsOnTheBus("CreateFilesystem", 484 + o, unknownMethod)},
        {"filesystem in an object that is not a pool",
         [&s](StratisClient& c, std::string& out) { return c.CreateFilesystem(s.home, "fs", out); },
         FailsOnTheBus("CreateFilesystem", 484 + o, unknownMethod)},
        {"cache for a pool that does not exist",
         [&s](StratisClient& c, std::string&) {
             return c.AddCacheDevices(s.nothing, {"/dev/sim/disk3"});
         },
         FailsOnTheBus("AddCacheDevices", third ? 1315 : 460 + o, unknownMethod)},
        {"filesystem destroyed in a pool that does not exist",
         [&s](StratisClient& c, std::string&) { return c.DestroyFilesystem(s.nothing, s.home); },
         FailsOnTheBus("DestroyFilesystem", 547 + o, unknownMethod)},
        {"pool that does not exist, destroyed",
         [&s](StratisClient& c, std::string&) { return c.DestroyPool(s.nothing); }, Succeeds()},
        {"filesystem that does not exist, destroyed",
         [&s](StratisClient& c, std::string&) { return c.DestroyFilesystem(s.tank, s.nothing); },
         Succeeds()},
        {"filesystem of another pool, destroyed",
         [&s](StratisClient& c, std::string&) { return c.DestroyFilesystem(s.other, s.home); },
         Succeeds()},
        {"no cache devices",
         [&s](StratisClient& c, std::string&) { return c.AddCacheDevices(s.tank, {}); },
         third ? Refused("AddCacheDevices", cacheRefused, 1, std::nullopt) : Succeeds()},
        {"cache device already in the pool's data tier",
         [&s](StratisClient& c, std::string&) {
             return c.AddCacheDevices(s.tank, {"/dev/sim/disk1"});
         },
         first ? Succeeds() : Refused("AddCacheDevices", cacheRefused, 1, std::nullopt)},
    };
}

TEST_P(LibraryAgainstSimulator, CallsThatChangeNothingReportTheDaemonsAnswer) {
    Scene scene;
    scene.tank = NewPool("tank", {"/dev/sim/disk1"});
    scene.home = NewFilesystem(scene.tank, "home");
    scene.other = NewPool("other", {"/dev/sim/disk2"});
    const std::vector<StratisPool> pools = Configuration();
    const StratisPool* tank = FindPool(pools, scene.tank);
    const StratisPool* other = FindPool(pools, scene.other);
    ASSERT_TRUE(tank != nullptr && other != nullptr) << Summary(pools);
    scene.tankUuid = tank->Uuid;
    scene.otherUuid = other->Uuid;
    scene.nothing = ObjectPath(99);
    const std::string before = Summary(pools);

    for (const UnchangingCall& row : UnchangingCalls(scene, GetParam())) {
        SCOPED_TRACE(row.behaviour);
        std::string output = "kept";
        ExpectOutcome(row.call(*client_, output), row.expected);
        EXPECT_EQ(output, "kept");
        EXPECT_EQ(Summary(Configuration()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Api, LibraryAgainstSimulator, ::testing::ValuesIn(Generations),
                         [](const ::testing::TestParamInfo<Generation>& info) {
                             return std::to_string(info.param.api);
                         });

}  // namespace
