// SPDX-License-Identifier: MIT
// Arbitrary bytes as a D-Bus message for one of the library's reply readers, chosen by the
// first byte (FuzzedReader.h): the managed objects walk of each daemon generation, the typed
// value and variant readers, the readers of the newer generations' shapes, the daemon's result
// check, or an operation's whole reply path through the call frame in a generation.
// Bytes that are no valid message are a normal outcome. libdbus aborts the process on a read
// of the wrong type, so a crash here is a reader that touched a value it had not checked; a
// trap is a reader that broke its promise about its outputs.
#include <dbus/dbus.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzedReader.h"
#include "LoopbackPeer.h"
#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientChannel.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusOwners.h"
#include "poolbridge/impl/DetailsWalk.h"
#include "poolbridge/impl/ExtensionOperations.h"
#include "poolbridge/impl/FetchedSizes.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"
#include "poolbridge/impl/NewerReplyReaders.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace {

using DuravOd::StratisPool;

const std::string PoolPath = "/org/storage/stratis1/1";
const std::string FilesystemPath = "/org/storage/stratis1/2";
const std::vector<std::string> Devices = {"/dev/vdb"};
const std::string Kept = "kept";
// Every call gets an answer at once (the peer's error when the input holds none for it), so
// only a stalled peer lets a call wait this long.
constexpr int HarnessTimeoutMs = 1000;
constexpr size_t MostMessages = 64;

// The messages that stand back to back at the start of `data`; reading stops at the first
// bytes that are no valid message.
std::vector<DuravOd::Impl::MessagePtr> DemarshalAll(const uint8_t* data, size_t size) {
    std::vector<DuravOd::Impl::MessagePtr> messages;
    const char* bytes = reinterpret_cast<const char*>(data);
    while (size >= DBUS_MINIMUM_HEADER_SIZE && size <= INT_MAX && messages.size() < MostMessages) {
        const int needed = dbus_message_demarshal_bytes_needed(bytes, static_cast<int>(size));
        if (needed <= 0 || static_cast<size_t>(needed) > size) {
            break;
        }
        DBusError error;
        dbus_error_init(&error);
        DuravOd::Impl::MessagePtr message(dbus_message_demarshal(bytes, needed, &error));
        dbus_error_free(&error);
        if (message == nullptr) {
            break;
        }
        messages.push_back(std::move(message));
        bytes += needed;
        size -= static_cast<size_t>(needed);
    }
    return messages;
}

void Require(bool promise) {
    if (!promise) {
        __builtin_trap();
    }
}

// A failed walk leaves the list as it was; a successful one leaves it sorted without repeats.
template <typename Pool>
void CheckPools(const Common::Error& result, const std::vector<Pool>& pools) {
    if (result.Failed()) {
        Require(pools.size() == 1 && pools.front().ObjectPath == "/previous");
        return;
    }
    // Placeholder pools have no path of their own; the others stand in strictly rising order.
    const std::string* previous = nullptr;
    for (const Pool& pool : pools) {
        if (pool.ObjectPath.empty()) {
            continue;
        }
        Require(previous == nullptr || *previous < pool.ObjectPath);
        previous = &pool.ObjectPath;
    }
}

template <typename Pool = StratisPool>
std::vector<Pool> PreviousPools() {
    std::vector<Pool> pools(1);
    pools.front().ObjectPath = "/previous";
    return pools;
}

void CheckWalk(const DBusMessageIter& position) {
    std::vector<StratisPool> pools = PreviousPools();
    CheckPools(DuravOd::Impl::ReadManagedObjects(position, pools), pools);
}

void CheckWalk2(const DBusMessageIter& position) {
    std::vector<StratisPool> pools = PreviousPools();
    CheckPools(DuravOd::Impl::ReadManagedObjects(position, DuravOd::Impl::Stratis2Api, pools),
               pools);
}

template <const DuravOd::Impl::ApiGeneration& Api>
void CheckDetailsWalk(const DBusMessageIter& position) {
    std::vector<DuravOd::StratisPoolDetails> pools = PreviousPools<DuravOd::StratisPoolDetails>();
    CheckPools(DuravOd::Impl::ReadManagedObjectsDetails(
                   position, DuravOd::Impl::DetailsDialectOf(Api), pools),
               pools);
}

void CheckWalk3(const DBusMessageIter& position) {
    std::vector<StratisPool> pools = PreviousPools();
    CheckPools(DuravOd::Impl::ReadManagedObjects(position, DuravOd::Impl::Stratis3Api, pools),
               pools);
}

// A size read from bytes is a count of whole sectors in decimal, or unknown (empty).
void CheckSectors(const Common::Error& result, const std::string& sectors,
                  const std::string& before) {
    if (result.Failed()) {
        Require(sectors == before);
        return;
    }
    for (char digit : sectors) {
        Require(digit >= '0' && digit <= '9');
    }
}

void ReadNewerShapes(const DBusMessageIter& position) {
    using namespace DuravOd::Impl;
    bool changed = false;
    DBusMessageIter rest;
    static_cast<void>(OpenChangedResult(position, changed, rest));
    std::string text = Kept;
    Require(!ExtractOptionalText(text, position).Failed() || text == Kept);
    std::string sectors = Kept;
    CheckSectors(ExtractOptionalSectors(sectors, position), sectors, Kept);
    const char* bytes = nullptr;
    if (!ExtractFromDBusValue<DBUS_TYPE_STRING>(bytes, position).Failed()) {
        std::string fromBytes = Kept;
        CheckSectors(SectorsFromBytes(bytes, fromBytes), fromBytes, Kept);
    }
    dbus_bool_t flag = FALSE;
    static_cast<void>(ExtractFromDBusValue<DBUS_TYPE_BOOLEAN>(flag, position));
    static_cast<void>(ExtractFromDBusVariant<DBUS_TYPE_BOOLEAN>(flag, position));
}

// A reply that fails part way may have filled some of the record's sizes; the query drops the
// record then, so only a successful read is checked.
void ReadFetched(const DBusMessageIter& position) {
    StratisPool pool;
    DuravOd::StratisBlockDev blockDev;
    DuravOd::StratisVolume volume;
    if (!DuravOd::Impl::ReadFetchedSizes(position, pool).Failed()) {
        CheckSectors(Common::SuccessError, pool.TotalPhysicalSize, "");
        CheckSectors(Common::SuccessError, pool.TotalPhysicalUsed, "");
    }
    if (!DuravOd::Impl::ReadFetchedSizes(position, blockDev).Failed()) {
        CheckSectors(Common::SuccessError, blockDev.TotalPhysicalSize, "");
    }
    static_cast<void>(DuravOd::Impl::ReadFetchedSizes(position, volume));
}

void ReadAsEveryType(const DBusMessageIter& position) {
    using namespace DuravOd::Impl;
    uint16_t number = 0;
    const char* text = nullptr;
    std::string copied;
    static_cast<void>(ExtractFromDBusValue<DBUS_TYPE_UINT16>(number, position));
    static_cast<void>(ExtractFromDBusValue<DBUS_TYPE_STRING>(text, position));
    static_cast<void>(ExtractFromDBusValue<DBUS_TYPE_OBJECT_PATH>(text, position));
    static_cast<void>(ExtractFromDBusVariant<DBUS_TYPE_UINT16>(number, position));
    static_cast<void>(ExtractFromDBusVariant<DBUS_TYPE_STRING>(copied, position));
    static_cast<void>(ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(text, position));
    static_cast<void>(CheckStratisMethodResult(position));
}

void ReadEachValue(DBusMessage* message, void (*read)(const DBusMessageIter&)) {
    DBusMessageIter position;
    if (!dbus_message_iter_init(message, &position)) {
        return;
    }
    do {
        read(position);
    } while (dbus_message_iter_next(&position));
}

void CheckResultAfterFirstValue(DBusMessage* message) {
    DBusMessageIter position;
    if (dbus_message_iter_init(message, &position)) {
        static_cast<void>(DuravOd::Impl::CheckResultAfterFirstValue(
            position, DuravOd::Impl::ClientLocation("Fuzz", 1)));
    }
}

// An output that the operation hands out: kept on failure, a path on success.
void CheckPathOutput(const Common::Error& result, const std::string& output) {
    Require(result.Failed() ? output == Kept : dbus_validate_path(output.c_str(), nullptr));
}

// A list that the operation hands out: kept on failure, of valid paths on success when it
// lists objects.
void CheckListOutput(const Common::Error& result, const std::vector<std::string>& list,
                     bool ofPaths) {
    if (result.Failed()) {
        Require(list == std::vector<std::string>{Kept});
        return;
    }
    for (const std::string& item : list) {
        Require(!ofPaths || dbus_validate_path(item.c_str(), nullptr));
    }
}

// The second interface's operations on the channel the peer answers.
void RunSecondInterfaceOperation(FuzzedReader reader, const DuravOd::Impl::ClientChannel& channel,
                                 const DuravOd::Impl::ApiGeneration& api) {
    using namespace DuravOd::Impl;
    std::vector<std::string> listed = {Kept};
    std::string output = Kept;
    bool changed = true;
    switch (reader) {
        case FuzzedReader::GetConfigurationDetails:
        case FuzzedReader::GetConfigurationDetails2:
        case FuzzedReader::GetConfigurationDetails3: {
            std::vector<DuravOd::StratisPoolDetails> pools =
                PreviousPools<DuravOd::StratisPoolDetails>();
            CheckPools(GetConfigurationDetails(channel, api, pools), pools);
            break;
        }
        case FuzzedReader::AddDataDevices:
        case FuzzedReader::AddDataDevices2:
        case FuzzedReader::AddDataDevices3:
            CheckListOutput(AddDataDevices(channel, api, PoolPath, Devices, listed), listed, true);
            break;
        case FuzzedReader::AddCacheDevicesListed:
        case FuzzedReader::AddCacheDevicesListed2:
        case FuzzedReader::AddCacheDevicesListed3:
            CheckListOutput(AddCacheDevicesListed(channel, api, PoolPath, Devices, listed), listed,
                            true);
            break;
        case FuzzedReader::SnapshotFilesystem:
        case FuzzedReader::SnapshotFilesystem2:
        case FuzzedReader::SnapshotFilesystem3:
            CheckPathOutput(
                SnapshotFilesystem(channel, api, PoolPath, FilesystemPath, "snapshot", output),
                output);
            break;
        case FuzzedReader::RenamePool:
        case FuzzedReader::RenamePool2:
        case FuzzedReader::RenamePool3:
            Require(!RenamePool(channel, api, PoolPath, "renamed", changed).Failed() || changed);
            break;
        case FuzzedReader::RenameFilesystem:
        case FuzzedReader::RenameFilesystem2:
        case FuzzedReader::RenameFilesystem3:
            Require(!RenameFilesystem(channel, api, FilesystemPath, "renamed", changed).Failed() ||
                    changed);
            break;
        case FuzzedReader::DestroyFilesystems:
        case FuzzedReader::DestroyFilesystems2:
        case FuzzedReader::DestroyFilesystems3:
            CheckListOutput(DestroyFilesystems(channel, api, PoolPath, {FilesystemPath}, listed),
                            listed, false);
            break;
        default:
            break;
    }
}

// The daemon generation an operation's reader speaks.
const DuravOd::Impl::ApiGeneration& GenerationOf(FuzzedReader reader) {
    switch (reader) {
        case FuzzedReader::CreatePool2:
        case FuzzedReader::AddCacheDevices2:
        case FuzzedReader::GetConfiguration2:
        case FuzzedReader::GetConfigurationDetails2:
        case FuzzedReader::AddDataDevices2:
        case FuzzedReader::AddCacheDevicesListed2:
        case FuzzedReader::SnapshotFilesystem2:
        case FuzzedReader::RenamePool2:
        case FuzzedReader::RenameFilesystem2:
        case FuzzedReader::DestroyFilesystems2:
        case FuzzedReader::CreateFilesystem2:
        case FuzzedReader::DestroyPool2:
        case FuzzedReader::DestroyFilesystem2:
            return DuravOd::Impl::Stratis2Api;
        case FuzzedReader::GetDaemonVersion3:
        case FuzzedReader::GetConfiguration3:
        case FuzzedReader::AddCacheDevices3:
        case FuzzedReader::GetConfigurationDetails3:
        case FuzzedReader::AddDataDevices3:
        case FuzzedReader::AddCacheDevicesListed3:
        case FuzzedReader::SnapshotFilesystem3:
        case FuzzedReader::RenamePool3:
        case FuzzedReader::RenameFilesystem3:
        case FuzzedReader::DestroyFilesystems3:
        case FuzzedReader::CreatePool3:
        case FuzzedReader::CreateFilesystem3:
        case FuzzedReader::DestroyPool3:
        case FuzzedReader::DestroyFilesystem3:
            return DuravOd::Impl::Stratis3Api;
        default:
            return DuravOd::Impl::Stratis1Api;
    }
}

// Answers one call of the operation `reader` with `reply` and checks what it handed out.
void RunOperation(FuzzedReader reader, const std::vector<DuravOd::Impl::MessagePtr>& messages) {
    static LoopbackPeer peer;
    std::vector<DBusMessage*> answers;
    for (const DuravOd::Impl::MessagePtr& message : messages) {
        answers.push_back(message.get());
    }
    if (!peer.AnswerNextCalls(answers)) {
        return;
    }
    const DuravOd::Impl::ClientChannel connection{
        .connection = peer.Connection(),
        .timeouts = {.queryMs = HarnessTimeoutMs, .changeMs = HarnessTimeoutMs}};
    std::string output = Kept;
    const DuravOd::Impl::ApiGeneration& api = GenerationOf(reader);
    switch (reader) {
        case FuzzedReader::GetDaemonVersion:
        case FuzzedReader::GetDaemonVersion3: {
            Common::Error result = DuravOd::Impl::GetDaemonVersion(connection, api, output);
            Require(!result.Failed() || output == Kept);
            break;
        }
        case FuzzedReader::GetConfiguration:
        case FuzzedReader::GetConfiguration2:
        case FuzzedReader::GetConfiguration3: {
            std::vector<StratisPool> pools = PreviousPools();
            CheckPools(DuravOd::Impl::GetConfiguration(connection, api, pools), pools);
            break;
        }
        case FuzzedReader::CreatePool:
        case FuzzedReader::CreatePool2:
        case FuzzedReader::CreatePool3:
            CheckPathOutput(DuravOd::Impl::CreatePool(connection, api, "pool", Devices, output),
                            output);
            break;
        case FuzzedReader::AddCacheDevices:
        case FuzzedReader::AddCacheDevices2:
        case FuzzedReader::AddCacheDevices3:
            static_cast<void>(DuravOd::Impl::AddCacheDevices(connection, api, PoolPath, Devices));
            break;
        case FuzzedReader::CreateFilesystem:
        case FuzzedReader::CreateFilesystem2:
        case FuzzedReader::CreateFilesystem3:
            CheckPathOutput(
                DuravOd::Impl::CreateFilesystem(connection, api, PoolPath, "fs", output), output);
            break;
        case FuzzedReader::DestroyPool:
        case FuzzedReader::DestroyPool2:
        case FuzzedReader::DestroyPool3:
            static_cast<void>(DuravOd::Impl::DestroyPool(connection, api, PoolPath));
            break;
        case FuzzedReader::DestroyFilesystem:
        case FuzzedReader::DestroyFilesystem2:
        case FuzzedReader::DestroyFilesystem3:
            static_cast<void>(
                DuravOd::Impl::DestroyFilesystem(connection, api, PoolPath, FilesystemPath));
            break;
        default:
            RunSecondInterfaceOperation(reader, connection, api);
            break;
    }
    peer.AfterCall();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto reader =
        static_cast<FuzzedReader>(data[0] % static_cast<uint8_t>(FuzzedReader::Count));
    const std::vector<DuravOd::Impl::MessagePtr> messages = DemarshalAll(data + 1, size - 1);
    if (messages.empty()) {
        return 0;
    }
    DBusMessage* const message = messages.front().get();
    switch (reader) {
        case FuzzedReader::ManagedObjectsWalk:
            ReadEachValue(message, CheckWalk);
            break;
        case FuzzedReader::ValueReaders:
            ReadEachValue(message, ReadAsEveryType);
            break;
        case FuzzedReader::ResultAfterFirstValue:
            CheckResultAfterFirstValue(message);
            break;
        case FuzzedReader::NewerValueReaders:
            ReadEachValue(message, ReadNewerShapes);
            break;
        case FuzzedReader::ManagedObjectsWalk2:
            ReadEachValue(message, CheckWalk2);
            break;
        case FuzzedReader::ManagedObjectsWalk3:
            ReadEachValue(message, CheckWalk3);
            break;
        case FuzzedReader::FetchedSizes:
            ReadEachValue(message, ReadFetched);
            break;
        case FuzzedReader::DetailsWalk:
            ReadEachValue(message, CheckDetailsWalk<DuravOd::Impl::Stratis1Api>);
            break;
        case FuzzedReader::DetailsWalk2:
            ReadEachValue(message, CheckDetailsWalk<DuravOd::Impl::Stratis2Api>);
            break;
        case FuzzedReader::DetailsWalk3:
            ReadEachValue(message, CheckDetailsWalk<DuravOd::Impl::Stratis3Api>);
            break;
        default:
            RunOperation(reader, messages);
            break;
    }
    return 0;
}
