// SPDX-License-Identifier: MIT
// The configuration query against 3.x and 2.x fake daemons: the records keep their 1.x meaning
// (sizes in 512-byte sectors, "Used" in bytes, unknown values empty, other texts byte for
// byte); 3.x in one GetManagedObjects, 2.x with the sizes fetched object by object, pipelined.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/impl/ClientFactory.h"
#include "support/BusTest.h"
#include "support/ErrorExpectations.h"
#include "support/FakeDaemon.h"
#include "support/ManagedObjects.h"
#include "support/PoolListText.h"
#include "support/SignalStorm.h"

// Expected records name only the fields a case sets; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace std::chrono_literals;
using DuravOd::StratisBlockDev;
using DuravOd::StratisPool;
using DuravOd::StratisVolume;
using TestSupport::DescribePools;
using TestSupport::ExpectHead;
using TestSupport::FakeDaemon;
using TestSupport::FetchedProperties;
using TestSupport::KnownProperty;
using TestSupport::ManagedObject;
using TestSupport::ManagedObjects;
using TestSupport::MissingProperty;
using TestSupport::NamedValues;
using TestSupport::Properties;
using TestSupport::ScriptedReply;
using V = TestSupport::Value;

constexpr char GiB[] = "1073741824";
constexpr char GiBInSectors[] = "2097152";

V Option(bool present, std::string text) {
    return V::Struct({V::Boolean(present), V::String(std::move(text))});
}

struct Raised {
    uint32_t code = 0;
    const char* function = nullptr;
    uint32_t line = 0;
};

std::vector<StratisPool> PreviousList() {
    return {StratisPool{.ObjectPath = "/previous", .Name = "kept"}};
}

class NewerConfiguration : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
    }

    std::shared_ptr<DuravOd::StratisClient> client_;
};

// --- 3.x ------------------------------------------------------------------------------------

const std::string Root3 = "/org/storage/stratis3";

// A 3.x object as 3.8 lists it: revision 0 and, with other values, revision 1, so that a
// client reading anything but r0 gives other records.
ManagedObject Object3(const std::string& path, const char* kind, NamedValues r0) {
    NamedValues r1 = r0;
    for (auto& [name, value] : r1) {
        if (value.type() == V::Type::String) {
            value = V::String("r1 " + value.Text());
        }
    }
    const std::string base = std::string("org.storage.stratis3.") + kind;
    return {path, {{base + ".r0", Properties(std::move(r0))}, {base + ".r1", Properties(r1)}}};
}

NamedValues Pool3(const char* size, V used) {
    return {{"Name", V::String("tank")},
            {"Uuid", V::String("4f1d0b7a9c3e4a5b8d6f2e1c0b9a8d7c")},
            {"TotalPhysicalSize", V::String(size)},
            {"TotalPhysicalUsed", std::move(used)},
            {"HasCache", V::Boolean(false)},
            {"AllocatedSize", V::String("0")}};
}

NamedValues Volume3(V used) {
    return {{"Name", V::String("home")},
            {"Uuid", V::String("a1")},
            {"Devnode", V::String("/dev/stratis/tank/home")},
            {"Pool", V::ObjectPath(Root3 + "/0")},
            {"Size", V::String("1099511627776")},
            {"Used", std::move(used)}};
}

TEST_F(NewerConfiguration, ThreeXObjectsAreReadFromRevisionZero) {
    FakeDaemon daemon(Bus().Address(), "org.storage.stratis3");
    daemon.Queue(ScriptedReply::Return({ManagedObjects({
        Object3(Root3 + "/0", "pool", Pool3("2147483648", Option(true, "536875008"))),
        Object3(Root3 + "/1", "blockdev",
                {{"Devnode", V::String("/dev/vdb")},
                 {"PhysicalPath", V::String("/dev/vdb")},
                 {"Uuid", V::String("b1")},
                 {"Pool", V::ObjectPath(Root3 + "/0")},
                 {"Tier", V::UInt16(1)},
                 {"TotalPhysicalSize", V::String(GiB)}}),
        Object3(Root3 + "/2", "filesystem", Volume3(Option(true, "546308096"))),
        {Root3 + "/3",
         {{"org.storage.stratis3.filesystem.r0", Properties(Volume3(Option(false, "")))}}},
        {Root3 + "/4", {{"org.storage.stratis1.pool", Properties({{"Name", V::String("1.x")}})}}},
    })}));
    std::vector<StratisPool> pools = PreviousList();
    Common::Error result = client_->GetConfiguration(pools);
    ASSERT_FALSE(result.Failed()) << result.Describe();

    const std::vector<StratisPool> expected{
        StratisPool{.ObjectPath = Root3 + "/0",
                    .Uuid = "4f1d0b7a9c3e4a5b8d6f2e1c0b9a8d7c",
                    .Name = "tank",
                    .TotalPhysicalSize = "4194304",
                    .TotalPhysicalUsed = "1048584",
                    .BlockDevs = {StratisBlockDev{.ObjectPath = Root3 + "/1",
                                                  .Uuid = "b1",
                                                  .Devnode = "/dev/vdb",
                                                  .TotalPhysicalSize = GiBInSectors,
                                                  .Tier = 1}},
                    .Volumes = {StratisVolume{.ObjectPath = Root3 + "/2",
                                              .Uuid = "a1",
                                              .Name = "home",
                                              .Devnode = "/dev/stratis/tank/home",
                                              .Used = "546308096"},
                                StratisVolume{.ObjectPath = Root3 + "/3",
                                              .Uuid = "a1",
                                              .Name = "home",
                                              .Devnode = "/dev/stratis/tank/home",
                                              .Used = ""}}}};
    EXPECT_EQ(DescribePools(pools), DescribePools(expected));
    ASSERT_EQ(daemon.CallCount(), 1u);
    const auto call = daemon.Calls().front();
    EXPECT_EQ(call.destination, "org.storage.stratis3");
    EXPECT_EQ(call.path, Root3);
    EXPECT_EQ(call.interface, "org.freedesktop.DBus.ObjectManager");
    EXPECT_EQ(call.member, "GetManagedObjects");
}

TEST_F(NewerConfiguration, ThreeXValuesOfEveryShape) {
    struct Case {
        const char* name;
        NamedValues pool;
        NamedValues volume;
        const char* size;  // the pool's TotalPhysicalSize read, or null when the query fails
        const char* used;  // its TotalPhysicalUsed
        const char* volumeUsed;
        Raised raised;
    };
    const V fine = Option(true, "0");
    NamedValues sizeAsOption = Pool3(GiB, fine);
    sizeAsOption[2].second = Option(true, "512");
    const Case cases[] = {
        {"largest whole sectors in 64 bits",
         Pool3("18446744073709551104", fine),
         Volume3(fine),
         "36028797018963967",
         "0",
         "0",
         {}},
        {"unknown used",
         Pool3(GiB, Option(false, "not known")),
         Volume3(Option(false, "x")),
         GiBInSectors,
         "",
         "",
         {}},
        {"used in bytes is kept as sent",
         Pool3(GiB, fine),
         Volume3(Option(true, " 12 ")),
         GiBInSectors,
         "0",
         " 12 ",
         {}},
        {"size not whole sectors",
         Pool3("1000", fine),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "SectorsFromBytes", 1361}},
        {"size empty",
         Pool3("", fine),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "SectorsFromBytes", 1361}},
        {"size not decimal",
         Pool3("0x200", fine),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "SectorsFromBytes", 1361}},
        {"size negative",
         Pool3("-512", fine),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "SectorsFromBytes", 1361}},
        {"size past 64 bits",
         Pool3("18446744073709551616", fine),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "SectorsFromBytes", 1361}},
        {"used not whole sectors",
         Pool3(GiB, Option(true, "513")),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "SectorsFromBytes", 1361}},
        {"used present but empty",
         Pool3(GiB, Option(true, "")),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "SectorsFromBytes", 1361}},
        {"used a plain string, the 1.x shape",
         Pool3(GiB, V::String("512")),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusValue", 87}},
        {"used led by a number",
         Pool3(GiB, V::Struct({V::UInt16(1), V::String("512")})),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusValue", 87}},
        {"used an array",
         Pool3(GiB, V::Array({V::Boolean(true)})),
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusValue", 87}},
        {"size an option pair",
         sizeAsOption,
         Volume3(fine),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusValue", 87}},
        {"filesystem used holds a number",
         Pool3(GiB, fine),
         Volume3(V::Struct({V::Boolean(true), V::UInt64(5)})),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusValue", 87}},
        {"filesystem used a plain string",
         Pool3(GiB, fine),
         Volume3(V::String("5")),
         nullptr,
         nullptr,
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusValue", 87}},
    };
    FakeDaemon daemon(Bus().Address(), "org.storage.stratis3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.Queue(ScriptedReply::Return({ManagedObjects(
            {{Root3 + "/0", {{"org.storage.stratis3.pool.r0", Properties(c.pool)}}},
             {Root3 + "/2", {{"org.storage.stratis3.filesystem.r0", Properties(c.volume)}}}})}));
        std::vector<StratisPool> pools = PreviousList();
        Common::Error result = client_->GetConfiguration(pools);
        if (c.size == nullptr) {
            ExpectHead(result, c.raised.code, c.raised.function, c.raised.line);
            EXPECT_EQ(DescribePools(pools), DescribePools(PreviousList()));
            continue;
        }
        ASSERT_FALSE(result.Failed()) << result.Describe();
        ASSERT_EQ(pools.size(), 1u);
        EXPECT_EQ(pools[0].TotalPhysicalSize, c.size);
        EXPECT_EQ(pools[0].TotalPhysicalUsed, c.used);
        ASSERT_EQ(pools[0].Volumes.size(), 1u);
        EXPECT_EQ(pools[0].Volumes[0].Used, c.volumeUsed);
    }
    EXPECT_TRUE(daemon.ScriptProblems().empty());
}

// --- 2.x ------------------------------------------------------------------------------------

const std::string Root2 = "/org/storage/stratis2";
constexpr char Fetch2[] = "org.storage.stratis2.FetchProperties";

// A 2.x object: the base interface with its properties, the FetchProperties ones empty.
ManagedObject Object2(const std::string& path, const char* kind, NamedValues properties) {
    return {path,
            {{std::string("org.storage.stratis2.") + kind, Properties(std::move(properties))},
             {Fetch2, Properties({})},
             {std::string(Fetch2) + ".r1", Properties({})}}};
}

// One pool with a block device, two filesystems and a filesystem of a pool not listed; the
// 2.0-2.3 Manager object is listed too.
V Configuration2(int extraVolumes = 0) {
    std::vector<ManagedObject> objects = {
        {Root2, {{"org.storage.stratis2.Manager", Properties({{"Version", V::String("2.1.0")}})}}},
        Object2(Root2 + "/1", "pool",
                {{"Name", V::String("tank")},
                 {"Uuid", V::String("u1")},
                 {"TotalPhysicalSize", V::String("999")}}),
        Object2(Root2 + "/2", "blockdev",
                {{"Devnode", V::String("/dev/vdb")},
                 {"Uuid", V::String("b1")},
                 {"Pool", V::ObjectPath(Root2 + "/1")},
                 {"Tier", V::UInt16(0)}}),
        Object2(Root2 + "/3", "filesystem",
                {{"Name", V::String("home")},
                 {"Uuid", V::String("f3")},
                 {"Devnode", V::String("/stratis/tank/home")},
                 {"Pool", V::ObjectPath(Root2 + "/1")}}),
        Object2(Root2 + "/4", "filesystem",
                {{"Name", V::String("lost")}, {"Pool", V::ObjectPath(Root2 + "/9")}}),
    };
    for (int i = 0; i < extraVolumes; ++i) {
        objects.push_back(Object2(Root2 + "/1/fs" + std::to_string(i), "filesystem",
                                  {{"Name", V::String("fs" + std::to_string(i))},
                                   {"Pool", V::ObjectPath(Root2 + "/1")}}));
    }
    return ManagedObjects(std::move(objects));
}

// Answers FetchProperties as a 2.x daemon would, from a table of replies by object path.
class FetchingDaemon {
  public:
    explicit FetchingDaemon(const std::string& bus) : daemon(bus, "org.storage.stratis2") {
        daemon.SetResponder([this](const TestSupport::ReceivedCall& call) {
            if (call.member == "GetManagedObjects") {
                return ScriptedReply::Return({configuration});
            }
            auto found = replies.find(call.path);
            if (found != replies.end()) {
                return found->second;
            }
            return ScriptedReply::Return({FetchedProperties(
                {{"Used", KnownProperty("4096")}, {"TotalPhysicalSize", KnownProperty("512")}})});
        });
    }

    std::vector<TestSupport::ReceivedCall> Fetches() const {
        std::vector<TestSupport::ReceivedCall> fetches;
        for (auto& call : daemon.Calls()) {
            if (call.member == "GetProperties") {
                fetches.push_back(call);
            }
        }
        return fetches;
    }

    V configuration = Configuration2();
    std::map<std::string, ScriptedReply> replies;
    FakeDaemon daemon;
};

TEST_F(NewerConfiguration, TwoXSizesAreFetchedForEveryObjectAllAtOnce) {
    FetchingDaemon two(Bus().Address());
    two.replies.emplace(
        Root2 + "/1",
        ScriptedReply::Return({FetchedProperties(
            {{"TotalPhysicalSize", KnownProperty("2147483648")},
             {"TotalPhysicalUsed", MissingProperty("metadata unreadable")},
             {"HasCache", V::Struct({V::Boolean(true), V::Variant(V::Boolean(1))})}})}));
    two.replies.emplace(
        Root2 + "/2",
        ScriptedReply::Return({FetchedProperties({{"TotalPhysicalSize", KnownProperty(GiB)}})}));
    two.replies.emplace(Root2 + "/3", ScriptedReply::Return(
                                          {FetchedProperties({{"Used", KnownProperty("12345")}})}));
    two.replies.emplace(Root2 + "/4", ScriptedReply::Return({FetchedProperties({})}));
    // A client that waited for each reply before its next request would wait here for ever.
    two.daemon.HoldReplies("GetProperties", 4);

    std::vector<StratisPool> pools = PreviousList();
    Common::Error result = client_->GetConfiguration(pools);
    ASSERT_FALSE(result.Failed()) << result.Describe();

    const std::vector<StratisPool> expected{
        StratisPool{.ObjectPath = Root2 + "/1",
                    .Uuid = "u1",
                    .Name = "tank",
                    .TotalPhysicalSize = "4194304",
                    .TotalPhysicalUsed = "",
                    .BlockDevs = {StratisBlockDev{.ObjectPath = Root2 + "/2",
                                                  .Uuid = "b1",
                                                  .Devnode = "/dev/vdb",
                                                  .TotalPhysicalSize = GiBInSectors}},
                    .Volumes = {StratisVolume{.ObjectPath = Root2 + "/3",
                                              .Uuid = "f3",
                                              .Name = "home",
                                              .Devnode = "/stratis/tank/home",
                                              .Used = "12345"}}},
        StratisPool{.Volumes = {StratisVolume{.ObjectPath = Root2 + "/4", .Name = "lost"}}},
    };
    EXPECT_EQ(DescribePools(pools), DescribePools(expected));

    std::map<std::string, std::vector<V>> asked;
    for (const auto& fetch : two.Fetches()) {
        EXPECT_EQ(fetch.destination, "org.storage.stratis2");
        EXPECT_EQ(fetch.interface, Fetch2);
        EXPECT_EQ(fetch.signature, "as");
        asked[fetch.path] = fetch.Arguments();
    }
    const auto keys = [](std::vector<const char*> names) {
        std::vector<V> texts;
        for (const char* name : names) {
            texts.push_back(V::String(name));
        }
        return std::vector<V>{V::Array(texts)};
    };
    EXPECT_EQ(asked, (std::map<std::string, std::vector<V>>{
                         {Root2 + "/1", keys({"TotalPhysicalSize", "TotalPhysicalUsed"})},
                         {Root2 + "/2", keys({"TotalPhysicalSize"})},
                         {Root2 + "/3", keys({"Used"})},
                         {Root2 + "/4", keys({"Used"})},
                     }))
        << "every object once, the placeholder pool never";
    EXPECT_EQ(two.daemon.Calls().front().member, "GetManagedObjects");
}

// More objects than requests kept in flight at once, as a system bus limits them.
TEST_F(NewerConfiguration, TwoXManyObjectsAllGetTheirSizes) {
    FetchingDaemon two(Bus().Address());
    two.configuration = Configuration2(300);
    two.daemon.HoldReplies("GetProperties", 50);
    std::vector<StratisPool> pools;
    Common::Error result = client_->GetConfiguration(pools);
    ASSERT_FALSE(result.Failed()) << result.Describe();
    ASSERT_EQ(pools.size(), 2u);
    ASSERT_EQ(pools[0].Volumes.size(), 301u);
    for (const StratisVolume& volume : pools[0].Volumes) {
        EXPECT_EQ(volume.Used, "4096") << volume.ObjectPath;
    }
    EXPECT_EQ(pools[0].TotalPhysicalSize, "1");
    EXPECT_EQ(two.Fetches().size(), 304u);
}

TEST_F(NewerConfiguration, TwoXFetchedValuesOfEveryShape) {
    struct Case {
        const char* name;
        ScriptedReply reply;  // for the block device
        const char* size;     // its TotalPhysicalSize read, or null when the query fails
        Raised raised;
    };
    const Case cases[] = {
        {"known",
         ScriptedReply::Return({FetchedProperties({{"TotalPhysicalSize", KnownProperty("1024")}})}),
         "2",
         {}},
        {"the daemon could not tell",
         ScriptedReply::Return(
             {FetchedProperties({{"TotalPhysicalSize", MissingProperty("no such device")}})}),
         "",
         {}},
        {"not known, any value",
         ScriptedReply::Return({FetchedProperties(
             {{"TotalPhysicalSize", V::Struct({V::Boolean(false), V::Variant(V::UInt32(0))})}})}),
         "",
         {}},
        {"key left out", ScriptedReply::Return({FetchedProperties({})}), "", {}},
        {"not whole sectors",
         ScriptedReply::Return({FetchedProperties({{"TotalPhysicalSize", KnownProperty("1000")}})}),
         nullptr,
         {Common::UnexpectedReply, "SectorsFromBytes", 1361}},
        {"a number in the variant",
         ScriptedReply::Return({FetchedProperties(
             {{"TotalPhysicalSize", V::Struct({V::Boolean(true), V::Variant(V::UInt64(512))})}})}),
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusValue", 87}},
        {"no variant",
         ScriptedReply::Return(
             {V::Dict("s", "(bs)", {{V::String("TotalPhysicalSize"), Option(true, "512")}})}),
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusVariant", 107}},
        {"a property table, not pairs",
         ScriptedReply::Return({Properties({{"TotalPhysicalSize", V::String("512")}})}),
         nullptr,
         {Common::UnexpectedReply, "ExtractFromDBusValue", 87}},
        {"not a dictionary",
         ScriptedReply::Return({V::Array({V::String("512")})}),
         nullptr,
         {Common::UnexpectedReply, "IterateDBusDict", 140}},
        {"no arguments",
         ScriptedReply::Return(),
         nullptr,
         {Common::UnexpectedReply, "GetConfiguration", 803}},
        {"an error reply",
         ScriptedReply::Error("org.freedesktop.DBus.Error.UnknownMethod",
                              "Path, Interface, or Method does not exist"),
         nullptr,
         {Common::DBusFailure, "GetConfiguration", 799}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchingDaemon two(Bus().Address());
        two.replies.emplace(Root2 + "/2", c.reply);
        std::vector<StratisPool> pools = PreviousList();
        Common::Error result = client_->GetConfiguration(pools);
        if (c.size == nullptr) {
            ExpectHead(result, c.raised.code, c.raised.function, c.raised.line);
            EXPECT_EQ(DescribePools(pools), DescribePools(PreviousList()));
            continue;
        }
        ASSERT_FALSE(result.Failed()) << result.Describe();
        ASSERT_FALSE(pools.empty());
        ASSERT_EQ(pools[0].BlockDevs.size(), 1u);
        EXPECT_EQ(pools[0].BlockDevs[0].TotalPhysicalSize, c.size);
    }
}

// A reply keyed by strings may name objects D-Bus cannot address; they are not asked.
TEST_F(NewerConfiguration, TwoXObjectsThatCannotBeAskedFailTheQuery) {
    FetchingDaemon two(Bus().Address());
    two.configuration =
        V::Dict({{V::String("not a path"), V::Dict({{V::String("org.storage.stratis2.pool"),
                                                     Properties({{"Name", V::String("x")}})}})}});
    std::vector<StratisPool> pools = PreviousList();
    ExpectHead(client_->GetConfiguration(pools), Common::UnexpectedReply, "GetConfiguration", 805);
    EXPECT_EQ(DescribePools(pools), DescribePools(PreviousList()));
    EXPECT_TRUE(two.Fetches().empty());
}

// The daemon leaving while requests are out: the bus answers every one of them at once.
TEST_F(NewerConfiguration, TwoXDaemonLeavingMidFetchComesBackPromptly) {
    FetchingDaemon two(Bus().Address());
    two.replies.emplace(Root2 + "/2", ScriptedReply::NoReplyAndExit());
    std::vector<StratisPool> pools = PreviousList();
    const auto start = std::chrono::steady_clock::now();
    Common::Error result = client_->GetConfiguration(pools);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    ExpectHead(result, Common::DBusFailure, "GetConfiguration", 799);
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.NoReply");
    EXPECT_EQ(DescribePools(pools), DescribePools(PreviousList()));

    FetchingDaemon back(Bus().Address());
    EXPECT_FALSE(client_->GetConfiguration(pools).Failed()) << "the client stays usable";
}

// The requests sent at once are each bounded by the client's query timeout from its send,
// whatever signals arrive meanwhile; the client stays usable afterwards.
TEST_F(NewerConfiguration, TwoXFetchesEndByTheirDeadlineWhateverSignalsArrive) {
    constexpr DuravOd::Impl::CallTimeouts Short{.queryMs = 400, .changeMs = 700};
    const struct {
        const char* name;
        bool signals;
        int flags;
    } cases[] = {
        {"no signals", false, 0},
        {"SIGALRM every 20 ms, handler without SA_RESTART", true, 0},
        {"SIGALRM every 20 ms, handler with SA_RESTART", true, SA_RESTART},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<DuravOd::StratisClient> client;
        ASSERT_FALSE(DuravOd::Impl::CreateClient(client, Short).Failed());
        auto two = std::make_unique<FetchingDaemon>(Bus().Address());
        two->daemon.HoldReplies("GetProperties", 1000);
        std::vector<StratisPool> pools = PreviousList();
        std::unique_ptr<TestSupport::SignalStorm> storm;
        if (c.signals) {
            storm = std::make_unique<TestSupport::SignalStorm>(c.flags, 20ms, 10s);
        }
        const auto start = std::chrono::steady_clock::now();
        Common::Error result = client->GetConfiguration(pools);
        const auto took = std::chrono::steady_clock::now() - start;
        storm.reset();
        EXPECT_GE(took, 400ms);
        EXPECT_LT(took, 400ms + 600ms);
        ExpectHead(result, Common::DBusFailure, "GetConfiguration", 799);
        EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                     "org.freedesktop.DBus.Error.NoReply");
        EXPECT_EQ(DescribePools(pools), DescribePools(PreviousList()));

        two.reset();
        FetchingDaemon back(Bus().Address());
        EXPECT_FALSE(client->GetConfiguration(pools).Failed()) << "the client stays usable";
    }
}

}  // namespace
