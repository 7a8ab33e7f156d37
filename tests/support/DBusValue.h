// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

struct MessageUnref {
    void operator()(DBusMessage* message) const noexcept {
        if (message != nullptr) {
            dbus_message_unref(message);
        }
    }
};
using OwnedMessage = std::unique_ptr<DBusMessage, MessageUnref>;

// Shares one reference to `message` (taken over, not added).
std::shared_ptr<DBusMessage> ShareMessage(DBusMessage* message);

// One D-Bus value of any type, as a tree. Containers carry their element signatures, so empty
// arrays and dictionaries are described exactly.
class Value {
  public:
    enum class Type : char {
        String = DBUS_TYPE_STRING,
        ObjectPath = DBUS_TYPE_OBJECT_PATH,
        Signature = DBUS_TYPE_SIGNATURE,
        Boolean = DBUS_TYPE_BOOLEAN,
        Byte = DBUS_TYPE_BYTE,
        Int16 = DBUS_TYPE_INT16,
        UInt16 = DBUS_TYPE_UINT16,
        Int32 = DBUS_TYPE_INT32,
        UInt32 = DBUS_TYPE_UINT32,
        Int64 = DBUS_TYPE_INT64,
        UInt64 = DBUS_TYPE_UINT64,
        Double = DBUS_TYPE_DOUBLE,
        Variant = DBUS_TYPE_VARIANT,
        Struct = DBUS_TYPE_STRUCT,
        Array = DBUS_TYPE_ARRAY,
        Dict = DBUS_TYPE_DICT_ENTRY,
    };
    using Entries = std::vector<std::pair<Value, Value>>;

    static Value String(std::string text);
    // Bytes that need not be valid UTF-8 (or may hold zero bytes). libdbus refuses such text
    // on append, so MakeMessage writes a placeholder of the same length and patches the bytes
    // into the finished message. Only in-memory messages can carry it: AppendValue, and so the
    // fake daemon and any bus, refuse it.
    static Value RawString(std::string bytes);
    static Value ObjectPath(std::string path);
    static Value Signature(std::string signature);
    static Value Boolean(bool value);
    static Value Byte(uint8_t value);
    static Value Int16(int16_t value);
    static Value UInt16(uint16_t value);
    static Value Int32(int32_t value);
    static Value UInt32(uint32_t value);
    static Value Int64(int64_t value);
    static Value UInt64(uint64_t value);
    static Value Double(double value);
    static Value Variant(Value inner);
    static Value Struct(std::vector<Value> fields);
    // Element signature taken from the first element; give it for an empty array.
    static Value Array(std::vector<Value> elements);
    static Value Array(std::string elementSignature, std::vector<Value> elements = {});
    // Key and value signatures taken from the first entry; give them for an empty dictionary.
    static Value Dict(Entries entries);
    static Value Dict(std::string keySignature, std::string valueSignature, Entries entries = {});

    Type type() const { return node_->type; }
    // The complete D-Bus signature of this value, e.g. "a{sv}".
    std::string Signature() const;
    // String, object path and signature text.
    const std::string& Text() const { return node_->text; }
    // Numbers and booleans, widened.
    int64_t Signed() const { return static_cast<int64_t>(node_->bits); }
    uint64_t Unsigned() const { return node_->bits; }
    double Number() const { return node_->number; }
    // Variant: one inner value; struct: fields; array: elements.
    const std::vector<Value>& Children() const { return node_->children; }
    const Entries& DictEntries() const { return node_->entries; }
    // Array: element signature; dict: the key and value signatures.
    const std::string& ElementSignature() const { return node_->elementSignature; }
    const std::string& ValueSignature() const { return node_->valueSignature; }
    bool IsRaw() const { return node_->raw; }
    // True when this value or anything inside it is a raw string.
    bool HoldsRaw() const { return node_->holdsRaw; }

    // Raw and validated strings with the same bytes compare equal.
    friend bool operator==(const Value& left, const Value& right);

  private:
    // Values are immutable and share their nodes, so copying even a large tree is cheap.
    struct Node {
        explicit Node(Type type) : type(type) {}
        Type type;
        bool raw = false;
        bool holdsRaw = false;
        std::string text;
        uint64_t bits = 0;
        double number = 0;
        std::vector<Value> children;
        Entries entries;
        std::string elementSignature;
        std::string valueSignature;
    };

    explicit Value(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    static Value Text(Type type, std::string text);
    static Value Bits(Type type, uint64_t bits);
    static Value Holding(std::shared_ptr<Node> node);

    std::shared_ptr<const Node> node_;
};

// Appends `value` at `iterator`. Throws std::invalid_argument for what libdbus would refuse
// (and abort on): bad UTF-8, object paths, signatures, raw strings, mismatched elements.
// Throws std::bad_alloc when libdbus runs out of memory.
void AppendValue(DBusMessageIter* iterator, const Value& value);
void AppendValues(DBusMessage* message, const std::vector<Value>& values);

enum class MessageKind { MethodReturn, Signal };

// An in-memory message holding `values`, marshalled and read back as a received message would
// be, so that dbus_message_iter_init and the readers work on it. Raw strings are patched in.
OwnedMessage MakeMessage(const std::vector<Value>& values,
                         MessageKind kind = MessageKind::MethodReturn);

// The value at `iterator` (which is not moved), and all arguments of a message.
Value ReadValue(DBusMessageIter* iterator);
std::vector<Value> ReadValues(DBusMessage* message);

// Readable form for test failure messages, e.g. a{sv}{"Name": v<s "pool">}.
std::string ToString(const Value& value);
void PrintTo(const Value& value, std::ostream* out);

}  // namespace TestSupport
