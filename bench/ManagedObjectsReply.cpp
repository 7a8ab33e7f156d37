#include "ManagedObjectsReply.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Bench {
namespace {

void Check(dbus_bool_t appended) {
    if (!appended) {
        throw std::runtime_error("libdbus refused to append a benchmark value");
    }
}

// Appends entries to one open container; each container closes when its scope ends.
class Container {
  public:
    Container(DBusMessageIter& parent, int type, const char* signature) : parent_(parent) {
        Check(dbus_message_iter_open_container(&parent_, type, signature, &iterator_));
    }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    // Closing fails only when memory runs out, which a benchmark cannot go on from.
    ~Container() {
        if (!dbus_message_iter_close_container(&parent_, &iterator_)) {
            std::fputs("libdbus could not close a benchmark container\n", stderr);
            std::abort();
        }
    }

    DBusMessageIter& iterator() { return iterator_; }

  private:
    DBusMessageIter& parent_;
    DBusMessageIter iterator_;
};

void AppendText(DBusMessageIter& iterator, int type, const std::string& text) {
    const char* chars = text.c_str();
    Check(dbus_message_iter_append_basic(&iterator, type, &chars));
}

template <typename T>
void AppendProperty(DBusMessageIter& properties, const char* name, int type, const char* signature,
                    const T& value) {
    Container entry(properties, DBUS_TYPE_DICT_ENTRY, nullptr);
    AppendText(entry.iterator(), DBUS_TYPE_STRING, name);
    Container variant(entry.iterator(), DBUS_TYPE_VARIANT, signature);
    if constexpr (std::is_same_v<T, std::string>) {
        AppendText(variant.iterator(), type, value);
    } else {
        Check(dbus_message_iter_append_basic(&variant.iterator(), type, &value));
    }
}

void TextProperty(DBusMessageIter& properties, const char* name, const std::string& value) {
    AppendProperty(properties, name, DBUS_TYPE_STRING, "s", value);
}
void PathProperty(DBusMessageIter& properties, const char* name, const std::string& value) {
    AppendProperty(properties, name, DBUS_TYPE_OBJECT_PATH, "o", value);
}

// One object: path, then its interfaces, of which `fill` writes the properties of `main`.
template <typename Fill>
void AppendObject(DBusMessageIter& objects, const std::string& path, const char* main,
                  const char* versioned, Fill&& fill) {
    Container entry(objects, DBUS_TYPE_DICT_ENTRY, nullptr);
    AppendText(entry.iterator(), DBUS_TYPE_OBJECT_PATH, path);
    Container interfaces(entry.iterator(), DBUS_TYPE_ARRAY, "{sa{sv}}");
    {
        Container interface(interfaces.iterator(), DBUS_TYPE_DICT_ENTRY, nullptr);
        AppendText(interface.iterator(), DBUS_TYPE_STRING, "org.freedesktop.DBus.Properties");
        Container properties(interface.iterator(), DBUS_TYPE_ARRAY, "{sv}");
    }
    {
        Container interface(interfaces.iterator(), DBUS_TYPE_DICT_ENTRY, nullptr);
        AppendText(interface.iterator(), DBUS_TYPE_STRING, main);
        Container properties(interface.iterator(), DBUS_TYPE_ARRAY, "{sv}");
        fill(properties.iterator());
    }
    {
        Container interface(interfaces.iterator(), DBUS_TYPE_DICT_ENTRY, nullptr);
        AppendText(interface.iterator(), DBUS_TYPE_STRING, versioned);
        Container properties(interface.iterator(), DBUS_TYPE_ARRAY, "{sv}");
        AppendProperty(properties.iterator(), "Available", DBUS_TYPE_BOOLEAN, "b",
                       dbus_bool_t{TRUE});
        TextProperty(properties.iterator(), "Name", "not read");
    }
}

std::string Uuid(int number) {
    std::string digits = std::to_string(number);
    return std::string(32 - digits.size(), 'a') + digits;
}

void AppendPool(DBusMessageIter& objects, const ReplyShape& shape, int pool, int& objectNumber) {
    std::string poolPath = "/org/storage/stratis1/" + std::to_string(objectNumber++);
    for (int volume = 0; volume < shape.volumesPerPool; ++volume) {
        int number = objectNumber++;
        AppendObject(objects, "/org/storage/stratis1/" + std::to_string(number),
                     "org.storage.stratis1.filesystem", "org.storage.stratis1.filesystem.r1",
                     [&](DBusMessageIter& properties) {
                         TextProperty(properties, "Name", "filesystem" + std::to_string(volume));
                         TextProperty(properties, "Uuid", Uuid(number));
                         TextProperty(properties, "Devnode",
                                      "/dev/stratis/pool" + std::to_string(pool) + "/filesystem" +
                                          std::to_string(volume));
                         TextProperty(properties, "Used", std::to_string(546308096 + number));
                         TextProperty(properties, "Created", "2024-05-01T10:00:00+00:00");
                         PathProperty(properties, "Pool", poolPath);
                     });
    }
    for (int dev = 0; dev < shape.blockDevsPerPool; ++dev) {
        int number = objectNumber++;
        AppendObject(objects, "/org/storage/stratis1/" + std::to_string(number),
                     "org.storage.stratis1.blockdev", "org.storage.stratis1.blockdev.r1",
                     [&](DBusMessageIter& properties) {
                         TextProperty(properties, "Devnode", "/dev/vd" + std::to_string(number));
                         TextProperty(properties, "Uuid", Uuid(number));
                         TextProperty(properties, "TotalPhysicalSize", "10737418240");
                         AppendProperty(properties, "Tier", DBUS_TYPE_UINT16, "q",
                                        uint16_t(dev % 2));
                         AppendProperty(properties, "InitializationTime", DBUS_TYPE_UINT64, "t",
                                        uint64_t{1714557600});
                         PathProperty(properties, "Pool", poolPath);
                     });
    }
    AppendObject(objects, poolPath, "org.storage.stratis1.pool", "org.storage.stratis1.pool.r1",
                 [&](DBusMessageIter& properties) {
                     TextProperty(properties, "Name", "pool" + std::to_string(pool));
                     TextProperty(properties, "Uuid", Uuid(pool));
                     TextProperty(properties, "TotalPhysicalSize", "107374182400");
                     TextProperty(properties, "TotalPhysicalUsed", "5368709120");
                     AppendProperty(properties, "State", DBUS_TYPE_UINT16, "q", uint16_t{0});
                 });
}

}  // namespace

DuravOd::Impl::MessagePtr BuildManagedObjectsReply(const ReplyShape& shape) {
    DuravOd::Impl::MessagePtr reply(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    if (reply == nullptr) {
        throw std::bad_alloc();
    }
    DBusMessageIter arguments;
    dbus_message_iter_init_append(reply.get(), &arguments);
    {
        Container objects(arguments, DBUS_TYPE_ARRAY, "{oa{sa{sv}}}");
        int objectNumber = 1;
        for (int pool = 0; pool < shape.pools; ++pool) {
            AppendPool(objects.iterator(), shape, pool, objectNumber);
        }
    }
    return reply;
}

}  // namespace Bench
