// SPDX-License-Identifier: MIT
#include "support/ManagedObjects.h"

namespace TestSupport {
namespace {

Value::Entries Keyed(NamedValues values, bool wrapInVariant) {
    Value::Entries entries;
    entries.reserve(values.size());
    for (auto& [name, value] : values) {
        entries.emplace_back(Value::String(std::move(name)),
                             wrapInVariant ? Value::Variant(std::move(value)) : std::move(value));
    }
    return entries;
}

std::string InterfaceValueSignature(const std::vector<ManagedObject>& objects) {
    for (const ManagedObject& object : objects) {
        if (!object.interfaces.empty()) {
            return object.interfaces.front().second.Signature();
        }
    }
    return "a{sv}";
}

}  // namespace

Value Properties(NamedValues properties) {
    return Value::Dict("s", "v", Keyed(std::move(properties), true));
}

Value ManagedObjects(std::vector<ManagedObject> objects) {
    std::string interfaceSignature = InterfaceValueSignature(objects);
    Value::Entries entries;
    entries.reserve(objects.size());
    for (ManagedObject& object : objects) {
        entries.emplace_back(
            Value::ObjectPath(std::move(object.path)),
            Value::Dict("s", interfaceSignature, Keyed(std::move(object.interfaces), false)));
    }
    return Value::Dict("o", "a{s" + interfaceSignature + "}", std::move(entries));
}

Value FetchedProperties(NamedValues properties) {
    return Value::Dict("s", "(bv)", Keyed(std::move(properties), false));
}

Value KnownProperty(std::string text) {
    return Value::Struct({Value::Boolean(true), Value::Variant(Value::String(std::move(text)))});
}

Value MissingProperty(std::string reason) {
    return Value::Struct({Value::Boolean(false), Value::Variant(Value::String(std::move(reason)))});
}

}  // namespace TestSupport
