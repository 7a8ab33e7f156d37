// SPDX-License-Identifier: MIT
#include "ManagedObjectsReply.h"

#include <dbus/dbus.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/DBusValue.h"
#include "support/ManagedObjects.h"

namespace Bench {
namespace {

using TestSupport::NamedValues;
using TestSupport::Properties;
using TestSupport::Value;

void Check(dbus_bool_t done) {
    if (!done) {
        throw std::bad_alloc();
    }
}

std::string ObjectPath(int number) {
    return "/org/storage/stratis1/" + std::to_string(number);
}

std::string Uuid(int number) {
    std::string digits = std::to_string(number);
    return std::string(32 - digits.size(), 'a') + digits;
}

// The interfaces of one object: the standard properties interface, `main` with `properties`,
// and a versioned interface with properties the walk does not read.
Value Interfaces(const char* main, NamedValues properties, const char* versioned) {
    return Value::Dict({
        {Value::String("org.freedesktop.DBus.Properties"), Properties({})},
        {Value::String(main), Properties(std::move(properties))},
        {Value::String(versioned),
         Properties({{"Available", Value::Boolean(true)}, {"Name", Value::String("not read")}})},
    });
}

// One object at a time is built as a value and appended, so that even the largest reply
// never exists as a whole tree.
class ObjectsAppender {
  public:
    explicit ObjectsAppender(DBusMessage* reply) {
        dbus_message_iter_init_append(reply, &arguments_);
        Check(dbus_message_iter_open_container(&arguments_, DBUS_TYPE_ARRAY, "{oa{sa{sv}}}",
                                               &objects_));
    }

    void Append(const std::string& path, const Value& interfaces) {
        DBusMessageIter entry;
        Check(dbus_message_iter_open_container(&objects_, DBUS_TYPE_DICT_ENTRY, nullptr, &entry));
        TestSupport::AppendValue(&entry, Value::ObjectPath(path));
        TestSupport::AppendValue(&entry, interfaces);
        Check(dbus_message_iter_close_container(&objects_, &entry));
    }

    void Finish() { Check(dbus_message_iter_close_container(&arguments_, &objects_)); }

  private:
    DBusMessageIter arguments_;
    DBusMessageIter objects_;
};

// The members of a pool come before the pool itself, as the daemon sends them.
void AppendPool(ObjectsAppender& objects, const ReplyShape& shape, int pool, int& objectNumber) {
    const std::string poolPath = ObjectPath(objectNumber++);
    for (int volume = 0; volume < shape.volumesPerPool; ++volume) {
        const int number = objectNumber++;
        const std::string name = "filesystem" + std::to_string(volume);
        objects.Append(ObjectPath(number),
                       Interfaces("org.storage.stratis1.filesystem",
                                  {{"Name", Value::String(name)},
                                   {"Uuid", Value::String(Uuid(number))},
                                   {"Devnode", Value::String("/dev/stratis/pool" +
                                                             std::to_string(pool) + "/" + name)},
                                   {"Used", Value::String(std::to_string(546308096 + number))},
                                   {"Created", Value::String("2024-05-01T10:00:00+00:00")},
                                   {"Pool", Value::ObjectPath(poolPath)}},
                                  "org.storage.stratis1.filesystem.r1"));
    }
    for (int dev = 0; dev < shape.blockDevsPerPool; ++dev) {
        const int number = objectNumber++;
        objects.Append(ObjectPath(number),
                       Interfaces("org.storage.stratis1.blockdev",
                                  {{"Devnode", Value::String("/dev/vd" + std::to_string(number))},
                                   {"Uuid", Value::String(Uuid(number))},
                                   {"TotalPhysicalSize", Value::String("10737418240")},
                                   {"Tier", Value::UInt16(static_cast<uint16_t>(dev % 2))},
                                   {"InitializationTime", Value::UInt64(1714557600)},
                                   {"Pool", Value::ObjectPath(poolPath)}},
                                  "org.storage.stratis1.blockdev.r1"));
    }
    objects.Append(poolPath, Interfaces("org.storage.stratis1.pool",
                                        {{"Name", Value::String("pool" + std::to_string(pool))},
                                         {"Uuid", Value::String(Uuid(pool))},
                                         {"TotalPhysicalSize", Value::String("107374182400")},
                                         {"TotalPhysicalUsed", Value::String("5368709120")},
                                         {"State", Value::UInt16(0)}},
                                        "org.storage.stratis1.pool.r1"));
}

}  // namespace

DuravOd::Impl::MessagePtr BuildManagedObjectsReply(const ReplyShape& shape) {
    DuravOd::Impl::MessagePtr reply(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    if (reply == nullptr) {
        throw std::bad_alloc();
    }
    ObjectsAppender objects(reply.get());
    int objectNumber = 1;
    for (int pool = 0; pool < shape.pools; ++pool) {
        AppendPool(objects, shape, pool, objectNumber);
    }
    objects.Finish();
    return reply;
}

}  // namespace Bench
