// SPDX-License-Identifier: MIT
#include "support/DBusValue.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace TestSupport {

std::shared_ptr<DBusMessage> ShareMessage(DBusMessage* message) {
    return std::shared_ptr<DBusMessage>(message, MessageUnref());
}

Value Value::Holding(std::shared_ptr<Node> node) {
    for (const Value& child : node->children) {
        node->holdsRaw = node->holdsRaw || child.HoldsRaw();
    }
    for (const auto& [key, value] : node->entries) {
        node->holdsRaw = node->holdsRaw || key.HoldsRaw() || value.HoldsRaw();
    }
    return Value(std::move(node));
}

Value Value::Text(Type type, std::string text) {
    auto node = std::make_shared<Node>(type);
    node->text = std::move(text);
    return Value(std::move(node));
}

Value Value::Bits(Type type, uint64_t bits) {
    auto node = std::make_shared<Node>(type);
    node->bits = bits;
    return Value(std::move(node));
}

Value Value::String(std::string text) {
    return Text(Type::String, std::move(text));
}
Value Value::RawString(std::string bytes) {
    auto node = std::make_shared<Node>(Type::String);
    node->text = std::move(bytes);
    node->raw = node->holdsRaw = true;
    return Value(std::move(node));
}
Value Value::ObjectPath(std::string path) {
    return Text(Type::ObjectPath, std::move(path));
}
Value Value::Signature(std::string signature) {
    return Text(Type::Signature, std::move(signature));
}
Value Value::Boolean(bool value) {
    return Bits(Type::Boolean, value ? 1 : 0);
}
Value Value::Byte(uint8_t value) {
    return Bits(Type::Byte, value);
}
Value Value::Int16(int16_t value) {
    return Bits(Type::Int16, static_cast<uint64_t>(value));
}
Value Value::UInt16(uint16_t value) {
    return Bits(Type::UInt16, value);
}
Value Value::Int32(int32_t value) {
    return Bits(Type::Int32, static_cast<uint64_t>(value));
}
Value Value::UInt32(uint32_t value) {
    return Bits(Type::UInt32, value);
}
Value Value::Int64(int64_t value) {
    return Bits(Type::Int64, static_cast<uint64_t>(value));
}
Value Value::UInt64(uint64_t value) {
    return Bits(Type::UInt64, value);
}

Value Value::Double(double number) {
    auto node = std::make_shared<Node>(Type::Double);
    node->number = number;
    return Value(std::move(node));
}

Value Value::Variant(Value inner) {
    auto node = std::make_shared<Node>(Type::Variant);
    node->children.push_back(std::move(inner));
    return Holding(std::move(node));
}

Value Value::Struct(std::vector<Value> fields) {
    auto node = std::make_shared<Node>(Type::Struct);
    node->children = std::move(fields);
    return Holding(std::move(node));
}

Value Value::Array(std::vector<Value> elements) {
    if (elements.empty()) {
        throw std::invalid_argument("an empty array needs its element signature");
    }
    std::string signature = elements.front().Signature();
    return Array(std::move(signature), std::move(elements));
}

Value Value::Array(std::string elementSignature, std::vector<Value> elements) {
    auto node = std::make_shared<Node>(Type::Array);
    node->elementSignature = std::move(elementSignature);
    node->children = std::move(elements);
    return Holding(std::move(node));
}

Value Value::Dict(Entries entries) {
    if (entries.empty()) {
        throw std::invalid_argument("an empty dictionary needs its key and value signatures");
    }
    std::string key = entries.front().first.Signature();
    std::string value = entries.front().second.Signature();
    return Dict(std::move(key), std::move(value), std::move(entries));
}

Value Value::Dict(std::string keySignature, std::string valueSignature, Entries entries) {
    auto node = std::make_shared<Node>(Type::Dict);
    node->elementSignature = std::move(keySignature);
    node->valueSignature = std::move(valueSignature);
    node->entries = std::move(entries);
    return Holding(std::move(node));
}

std::string Value::Signature() const {
    switch (type()) {
        case Type::Variant:
            return "v";
        case Type::Struct: {
            std::string signature = "(";
            for (const Value& field : Children()) {
                signature += field.Signature();
            }
            return signature + ")";
        }
        case Type::Array:
            return "a" + ElementSignature();
        case Type::Dict:
            return "a{" + ElementSignature() + ValueSignature() + "}";
        default:
            return std::string(1, static_cast<char>(type()));
    }
}

bool operator==(const Value& left, const Value& right) {
    if (left.node_ == right.node_) {
        return true;
    }
    const Value::Node& a = *left.node_;
    const Value::Node& b = *right.node_;
    return a.type == b.type && a.text == b.text && a.bits == b.bits && a.number == b.number &&
           a.children == b.children && a.entries == b.entries &&
           a.elementSignature == b.elementSignature && a.valueSignature == b.valueSignature;
}

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char byte : text) {
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += static_cast<char>(byte);
        }
    }
    return quoted + "\"";
}

std::string Joined(const std::vector<Value>& values) {
    std::string text;
    for (const Value& value : values) {
        if (!text.empty()) {
            text += ", ";
        }
        text += ToString(value);
    }
    return text;
}

}  // namespace

std::string ToString(const Value& value) {
    std::string tag = value.Signature();
    switch (value.type()) {
        case Value::Type::String:
        case Value::Type::ObjectPath:
        case Value::Type::Signature:
            return tag + " " + Quoted(value.Text());
        case Value::Type::Boolean:
            return tag + (value.Unsigned() ? " true" : " false");
        case Value::Type::Int16:
        case Value::Type::Int32:
        case Value::Type::Int64:
            return tag + " " + std::to_string(value.Signed());
        case Value::Type::Double:
            return tag + " " + std::to_string(value.Number());
        case Value::Type::Variant:
            return "v<" + Joined(value.Children()) + ">";
        case Value::Type::Struct:
            return "(" + Joined(value.Children()) + ")";
        case Value::Type::Array:
            return tag + "[" + Joined(value.Children()) + "]";
        case Value::Type::Dict: {
            std::string text = tag + "{";
            for (const auto& [key, entry] : value.DictEntries()) {
                if (text.back() != '{') {
                    text += ", ";
                }
                text += ToString(key) + ": " + ToString(entry);
            }
            return text + "}";
        }
        default:
            return tag + " " + std::to_string(value.Unsigned());
    }
}

void PrintTo(const Value& value, std::ostream* out) {
    *out << ToString(value);
}

}  // namespace TestSupport
