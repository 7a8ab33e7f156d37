// Arbitrary bytes as a D-Bus message for one of the library's reply readers, chosen by the
// first byte (FuzzedReader.h): the managed objects walk, the typed value and variant readers,
// the daemon's result check, or an operation's whole reply path through the call frame.
// Bytes that are no valid message are a normal outcome. libdbus aborts the process on a read
// of the wrong type, so a crash here is a reader that touched a value it had not checked; a
// trap is a reader that broke its promise about its outputs.
#include <dbus/dbus.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzedReader.h"
#include "LoopbackPeer.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusOwners.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"
#include "poolbridge/impl/Operations.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace {

using DuravOd::StratisPool;

const std::string PoolPath = "/org/storage/stratis1/1";
const std::string FilesystemPath = "/org/storage/stratis1/2";
const std::vector<std::string> Devices = {"/dev/vdb"};
const std::string Kept = "kept";

DuravOd::Impl::MessagePtr Demarshal(const uint8_t* data, size_t size) {
    if (size > INT_MAX) {
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    DuravOd::Impl::MessagePtr message(dbus_message_demarshal(reinterpret_cast<const char*>(data),
                                                             static_cast<int>(size), &error));
    dbus_error_free(&error);
    return message;
}

void Require(bool promise) {
    if (!promise) {
        __builtin_trap();
    }
}

// A failed walk leaves the list as it was; a successful one leaves it sorted without repeats.
void CheckPools(const Common::Error& result, const std::vector<StratisPool>& pools) {
    if (result.Failed()) {
        Require(pools.size() == 1 && pools.front().ObjectPath == "/previous");
        return;
    }
    // Placeholder pools have no path of their own; the others stand in strictly rising order.
    const std::string* previous = nullptr;
    for (const StratisPool& pool : pools) {
        if (pool.ObjectPath.empty()) {
            continue;
        }
        Require(previous == nullptr || *previous < pool.ObjectPath);
        previous = &pool.ObjectPath;
    }
}

std::vector<StratisPool> PreviousPools() {
    std::vector<StratisPool> pools(1);
    pools.front().ObjectPath = "/previous";
    return pools;
}

void CheckWalk(const DBusMessageIter& position) {
    std::vector<StratisPool> pools = PreviousPools();
    CheckPools(DuravOd::Impl::ReadManagedObjects(position, pools), pools);
}

void ReadAsEveryType(const DBusMessageIter& position) {
    using namespace DuravOd::Impl;
    uint16_t number = 0;
    const char* text = nullptr;
    std::string copied;
    ExtractFromDBusValue<DBUS_TYPE_UINT16>(number, position);
    ExtractFromDBusValue<DBUS_TYPE_STRING>(text, position);
    ExtractFromDBusValue<DBUS_TYPE_OBJECT_PATH>(text, position);
    ExtractFromDBusVariant<DBUS_TYPE_UINT16>(number, position);
    ExtractFromDBusVariant<DBUS_TYPE_STRING>(copied, position);
    ExtractFromDBusVariant<DBUS_TYPE_OBJECT_PATH>(text, position);
    CheckStratisMethodResult(position);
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
        DuravOd::Impl::CheckResultAfterFirstValue(position,
                                                  DuravOd::Impl::ClientLocation("Fuzz", 1));
    }
}

// An output that the operation hands out: kept on failure, a path on success.
void CheckPathOutput(const Common::Error& result, const std::string& output) {
    Require(result.Failed() ? output == Kept : dbus_validate_path(output.c_str(), nullptr));
}

// Answers one call of the operation `reader` with `reply` and checks what it handed out.
void RunOperation(FuzzedReader reader, DBusMessage* reply) {
    static LoopbackPeer peer;
    if (!peer.AnswerNextCall(reply)) {
        return;
    }
    DBusConnection* connection = peer.Connection();
    std::string output = Kept;
    switch (reader) {
        case FuzzedReader::GetDaemonVersion: {
            Common::Error result = DuravOd::Impl::GetDaemonVersion(connection, output);
            Require(!result.Failed() || output == Kept);
            break;
        }
        case FuzzedReader::GetConfiguration: {
            std::vector<StratisPool> pools = PreviousPools();
            CheckPools(DuravOd::Impl::GetConfiguration(connection, pools), pools);
            break;
        }
        case FuzzedReader::CreatePool:
            CheckPathOutput(DuravOd::Impl::CreatePool(connection, "pool", Devices, output), output);
            break;
        case FuzzedReader::AddCacheDevices:
            DuravOd::Impl::AddCacheDevices(connection, PoolPath, Devices);
            break;
        case FuzzedReader::CreateFilesystem:
            CheckPathOutput(DuravOd::Impl::CreateFilesystem(connection, PoolPath, "fs", output),
                            output);
            break;
        case FuzzedReader::DestroyPool:
            DuravOd::Impl::DestroyPool(connection, PoolPath);
            break;
        case FuzzedReader::DestroyFilesystem:
            DuravOd::Impl::DestroyFilesystem(connection, PoolPath, FilesystemPath);
            break;
        default:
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
    DuravOd::Impl::MessagePtr message = Demarshal(data + 1, size - 1);
    if (message == nullptr) {
        return 0;
    }
    switch (reader) {
        case FuzzedReader::ManagedObjectsWalk:
            ReadEachValue(message.get(), CheckWalk);
            break;
        case FuzzedReader::ValueReaders:
            ReadEachValue(message.get(), ReadAsEveryType);
            break;
        case FuzzedReader::ResultAfterFirstValue:
            CheckResultAfterFirstValue(message.get());
            break;
        default:
            RunOperation(reader, message.get());
            break;
    }
    return 0;
}
