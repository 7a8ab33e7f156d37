// Arbitrary bytes as a D-Bus message, then every reply reader of the library on it: the
// managed objects walk, the daemon's result check and the typed value and variant readers.
// Bytes that are no valid message are a normal outcome. libdbus aborts the process on a read
// of the wrong type, so a crash here is a reader that touched a value it had not checked.
#include <dbus/dbus.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "poolbridge/impl/DBusOwners.h"
#include "poolbridge/impl/ManagedObjectsWalk.h"
#include "poolbridge/impl/ReplyReaders.h"
#include "poolbridge/impl/StratisMethodResult.h"

namespace {

using DuravOd::StratisPool;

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

// A failed walk leaves the list as it was; a successful one leaves it sorted without repeats.
void CheckWalk(const DBusMessageIter& position) {
    std::vector<StratisPool> pools(1);
    pools.front().ObjectPath = "/previous";
    Common::Error result = DuravOd::Impl::ReadManagedObjects(position, pools);
    if (result.Failed()) {
        if (pools.size() != 1 || pools.front().ObjectPath != "/previous") {
            __builtin_trap();
        }
        return;
    }
    // Placeholder pools have no path of their own; the others stand in strictly rising order.
    const std::string* previous = nullptr;
    for (const StratisPool& pool : pools) {
        if (pool.ObjectPath.empty()) {
            continue;
        }
        if (previous != nullptr && !(*previous < pool.ObjectPath)) {
            __builtin_trap();
        }
        previous = &pool.ObjectPath;
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DuravOd::Impl::MessagePtr message = Demarshal(data, size);
    DBusMessageIter position;
    if (message == nullptr || !dbus_message_iter_init(message.get(), &position)) {
        return 0;
    }
    do {
        CheckWalk(position);
        ReadAsEveryType(position);
    } while (dbus_message_iter_next(&position));
    return 0;
}
