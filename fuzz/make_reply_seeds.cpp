// Writes the seed corpus of the reply fuzzer: marshalled replies in the shapes the daemon
// sends, sound and broken, one file each. Every seed is checked to demarshal again.
#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Value {
    std::string signature;
    std::function<void(DBusMessageIter&)> append;
};
using Entries = std::vector<std::pair<Value, Value>>;

bool appendFailed = false;

void Check(dbus_bool_t done) {
    appendFailed = appendFailed || !done;
}

template <int Type, typename T>
Value Basic(T value) {
    return {std::string(1, static_cast<char>(Type)), [value](DBusMessageIter& iterator) {
                Check(dbus_message_iter_append_basic(&iterator, Type, &value));
            }};
}

Value Text(int type, std::string text) {
    return {std::string(1, static_cast<char>(type)), [type, text](DBusMessageIter& iterator) {
                const char* chars = text.c_str();
                Check(dbus_message_iter_append_basic(&iterator, type, &chars));
            }};
}
Value S(std::string text) {
    return Text(DBUS_TYPE_STRING, std::move(text));
}
Value O(std::string text) {
    return Text(DBUS_TYPE_OBJECT_PATH, std::move(text));
}
Value Q(uint16_t value) {
    return Basic<DBUS_TYPE_UINT16>(value);
}
Value U(uint32_t value) {
    return Basic<DBUS_TYPE_UINT32>(value);
}
Value I(int32_t value) {
    return Basic<DBUS_TYPE_INT32>(value);
}
Value T(uint64_t value) {
    return Basic<DBUS_TYPE_UINT64>(value);
}
Value B(bool value) {
    return Basic<DBUS_TYPE_BOOLEAN>(dbus_bool_t{value});
}

Value Container(int type, std::string signature, std::string inner, std::vector<Value> items) {
    return {std::move(signature), [type, inner, items](DBusMessageIter& iterator) {
                DBusMessageIter sub;
                Check(dbus_message_iter_open_container(
                    &iterator, type, inner.empty() ? nullptr : inner.c_str(), &sub));
                for (const Value& item : items) {
                    item.append(sub);
                }
                Check(dbus_message_iter_close_container(&iterator, &sub));
            }};
}
Value V(Value inner) {
    std::string signature = inner.signature;
    return Container(DBUS_TYPE_VARIANT, "v", signature, {std::move(inner)});
}
Value Struct(std::vector<Value> fields) {
    std::string signature = "(";
    for (const Value& field : fields) {
        signature += field.signature;
    }
    return Container(DBUS_TYPE_STRUCT, signature + ")", "", std::move(fields));
}
Value Dict(std::string key, std::string value, Entries entries) {
    std::string element = "{" + key + value + "}";
    std::vector<Value> items;
    for (auto& [k, v] : entries) {
        items.push_back(Container(DBUS_TYPE_DICT_ENTRY, element, "", {std::move(k), std::move(v)}));
    }
    return Container(DBUS_TYPE_ARRAY, "a" + element, element, std::move(items));
}

Value Props(std::vector<std::pair<std::string, Value>> properties) {
    Entries entries;
    for (auto& [name, value] : properties) {
        entries.emplace_back(S(name), std::move(value));
    }
    return Dict("s", "v", std::move(entries));
}
Value Ifaces(std::vector<std::pair<std::string, Value>> interfaces) {
    Entries entries;
    for (auto& [name, value] : interfaces) {
        entries.emplace_back(S(name), std::move(value));
    }
    return Dict("s", "a{sv}", std::move(entries));
}
Value Objects(std::vector<std::pair<std::string, Value>> objects) {
    Entries entries;
    for (auto& [path, value] : objects) {
        entries.emplace_back(O(path), std::move(value));
    }
    return Dict("o", "a{sa{sv}}", std::move(entries));
}

const char PoolIf[] = "org.storage.stratis1.pool";
const char DevIf[] = "org.storage.stratis1.blockdev";
const char FsIf[] = "org.storage.stratis1.filesystem";

std::pair<std::string, Value> Pool(std::string path, std::string name) {
    return {std::move(path),
            Ifaces({{"org.freedesktop.DBus.Properties", Props({})},
                    {PoolIf, Props({{"Name", V(S(std::move(name)))},
                                    {"Uuid", V(S("0a1b2c3d4e5f60718293a4b5c6d7e8f9"))},
                                    {"TotalPhysicalSize", V(S("107374182400"))},
                                    {"TotalPhysicalUsed", V(S("5368709120"))}})}})};
}
std::pair<std::string, Value> Dev(std::string path, std::string pool, Value tier) {
    return {std::move(path),
            Ifaces({{DevIf, Props({{"Devnode", V(S("/dev/vdb"))},
                                   {"Uuid", V(S("11111111111111111111111111111111"))},
                                   {"TotalPhysicalSize", V(S("10737418240"))},
                                   {"Tier", V(std::move(tier))},
                                   {"Pool", V(O(std::move(pool)))}})}})};
}
std::pair<std::string, Value> Fs(std::string path,
                                 std::vector<std::pair<std::string, Value>> extra) {
    std::vector<std::pair<std::string, Value>> properties{
        {"Name", V(S("fs"))}, {"Used", V(S("546308096"))}, {"Devnode", V(S("/dev/stratis/p/fs"))}};
    for (auto& property : extra) {
        properties.push_back(std::move(property));
    }
    return {std::move(path), Ifaces({{FsIf, Props(std::move(properties))}})};
}

bool WriteSeed(const std::string& directory, const char* name, std::vector<Value> arguments) {
    std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)> message(
        dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN), &dbus_message_unref);
    if (message == nullptr || !dbus_message_set_reply_serial(message.get(), 1)) {
        return false;
    }
    dbus_message_set_serial(message.get(), 2);
    DBusMessageIter iterator;
    dbus_message_iter_init_append(message.get(), &iterator);
    for (const Value& argument : arguments) {
        argument.append(iterator);
    }
    char* bytes = nullptr;
    int length = 0;
    if (appendFailed || !dbus_message_marshal(message.get(), &bytes, &length)) {
        return false;
    }
    std::unique_ptr<char, decltype(&dbus_free)> owned(bytes, &dbus_free);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* again = dbus_message_demarshal(bytes, length, &error);
    dbus_error_free(&error);
    if (again == nullptr) {
        return false;
    }
    dbus_message_unref(again);
    std::string path = directory + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written =
        std::fwrite(bytes, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const std::string p1 = "/org/storage/stratis1/1";
    const std::string p2 = "/org/storage/stratis1/2";
    auto manager = std::pair<std::string, Value>{
        "/org/storage/stratis1",
        Ifaces({{"org.storage.stratis1.Manager", Props({{"Version", V(S("2.4.0"))}})}})};
    auto inPool1 = std::vector<std::pair<std::string, Value>>{{"Pool", V(O(p1))}};

    struct Seed {
        const char* name;
        std::vector<Value> arguments;
    };
    std::vector<Seed> seeds;
    seeds.push_back(
        {"managed_objects",
         {Objects({manager, Fs("/org/storage/stratis1/3", inPool1),
                   Dev("/org/storage/stratis1/4", p1, Q(1)), Pool(p2, "second"), Pool(p1, "first"),
                   Dev("/org/storage/stratis1/5", "/org/storage/stratis1/9", Q(0))})}});
    seeds.push_back({"empty_objects", {Objects({})}});
    seeds.push_back({"tier_uint32", {Objects({Dev("/org/storage/stratis1/4", p1, U(1))})}});
    seeds.push_back({"filesystem_without_pool",
                     {Objects({Pool(p1, "first"), Fs("/org/storage/stratis1/3", {})})}});
    seeds.push_back(
        {"plain_string_properties",
         {Dict("o", "a{sa{ss}}",
               {{O(p1),
                 Dict("s", "a{ss}", {{S(PoolIf), Dict("s", "s", {{S("Name"), S("x")}})}})}})}});
    seeds.push_back(
        {"integer_keys",
         {Dict("i", "a{sa{sv}}", {{I(1), Ifaces({{PoolIf, Props({{"Name", V(S("x"))}})}})}})}});
    seeds.push_back({"string_keys_utf8",
                     {Dict("s", "a{sa{sv}}",
                           {{S("/p\xc3\xa9"), Ifaces({{PoolIf, Props({})}})},
                            {S("/pz"), Ifaces({{PoolIf, Props({})}})}})}});
    seeds.push_back({"unknown_property_types",
                     {Objects({{p1, Ifaces({{PoolIf, Props({{"State", V(Q(0))},
                                                            {"Encrypted", V(B(false))},
                                                            {"Size", V(T(1))},
                                                            {"Nested", V(Props({}))},
                                                            {"Name", V(S("n"))}})}})}})}});
    seeds.push_back({"create_pool_result",
                     {Struct({B(true), Struct({O(p1), Dict("o", "o", {})})}), Q(0), S("")}});
    seeds.push_back({"create_filesystems_result",
                     {Struct({B(true), Dict("o", "s", {{O("/org/storage/stratis1/3"), S("fs")}})}),
                      Q(0), S("")}});
    seeds.push_back({"method_error_result", {Struct({B(false), O("/")}), Q(7), S("x")}});
    seeds.push_back({"method_error_without_message", {O("/"), Q(3), I(0)}});
    seeds.push_back({"version_variant", {V(S("2.4.0"))}});
    seeds.push_back({"variant_uint64", {V(T(42))}});

    for (Seed& seed : seeds) {
        if (!WriteSeed(directory, seed.name, std::move(seed.arguments))) {
            std::fprintf(stderr, "could not write seed %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
