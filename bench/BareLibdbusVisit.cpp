// SPDX-License-Identifier: MIT
#include "BareLibdbusVisit.h"

#include <cstring>

#include "RecordChecksum.h"

namespace Bench {
namespace {

bool Named(const char* name, const char* expected) {
    return std::strcmp(name, expected) == 0;
}

template <typename T>
T Basic(DBusMessageIter& iterator) {
    T value{};
    dbus_message_iter_get_basic(&iterator, &value);
    return value;
}

template <typename T>
T VariantValue(DBusMessageIter& value) {
    DBusMessageIter inner;
    dbus_message_iter_recurse(&value, &inner);
    return Basic<T>(inner);
}

template <typename Visit>
void ForEachEntry(DBusMessageIter& dictionary, Visit&& visit) {
    DBusMessageIter entries;
    dbus_message_iter_recurse(&dictionary, &entries);
    if (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_INVALID) {
        return;
    }
    do {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = Basic<const char*>(entry);
        dbus_message_iter_next(&entry);
        visit(key, entry);
    } while (dbus_message_iter_next(&entries));
}

// The fields each interface's records keep, "Pool" included for members.
constexpr const char* PoolFields[] = {"Uuid", "Name", "TotalPhysicalSize", "TotalPhysicalUsed"};
constexpr const char* BlockDevFields[] = {"Pool", "Uuid", "Devnode", "TotalPhysicalSize"};
constexpr const char* VolumeFields[] = {"Pool", "Uuid", "Name", "Devnode", "Used"};

template <typename Sink, typename Fields>
void VisitProperties(Sink& sink, const char* path, DBusMessageIter& properties,
                     const Fields& fields, bool hasTier) {
    ForEachEntry(properties, [&](const char* name, DBusMessageIter& value) {
        for (const char* field : fields) {
            if (Named(name, field)) {
                sink.Field(path, field, VariantValue<const char*>(value));
                return;
            }
        }
        if (hasTier && Named(name, "Tier")) {
            sink.Tier(path, VariantValue<uint16_t>(value));
        }
    });
}

template <typename Sink>
void Visit(DBusMessageIter reply, Sink& sink) {
    ForEachEntry(reply, [&](const char* path, DBusMessageIter& interfaces) {
        ForEachEntry(interfaces, [&](const char* interface, DBusMessageIter& properties) {
            if (Named(interface, "org.storage.stratis1.pool")) {
                VisitProperties(sink, path, properties, PoolFields, false);
            } else if (Named(interface, "org.storage.stratis1.blockdev")) {
                VisitProperties(sink, path, properties, BlockDevFields, true);
            } else if (Named(interface, "org.storage.stratis1.filesystem")) {
                VisitProperties(sink, path, properties, VolumeFields, false);
            }
        });
    });
}

// Keeps nothing; only makes sure the compiler cannot drop the reads.
struct DiscardingSink {
    void Field(const char*, const char*, const char* value) {
        asm volatile("" : : "r"(value) : "memory");
    }
    void Tier(const char*, uint16_t tier) { asm volatile("" : : "r"(tier) : "memory"); }
};

}  // namespace

void BareLibdbusVisit(DBusMessageIter reply) {
    DiscardingSink sink;
    Visit(reply, sink);
}

uint64_t BareLibdbusVisitChecksum(DBusMessageIter reply) {
    ChecksumSink sink;
    Visit(reply, sink);
    return sink.Sum();
}

}  // namespace Bench
