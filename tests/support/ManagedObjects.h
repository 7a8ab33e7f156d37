// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/DBusValue.h"

namespace TestSupport {

using NamedValues = std::vector<std::pair<std::string, Value>>;

// A property table a{sv}: each value is wrapped in a variant.
Value Properties(NamedValues properties);

// One object of a GetManagedObjects reply: interface name to that interface's properties,
// normally Properties(...), but any value for malformed replies.
struct ManagedObject {
    std::string path;
    NamedValues interfaces;
};

// The reply's argument: a{oa{sa{sv}}} for well-formed objects. The interfaces' value signature
// is taken from the first interface found, so all of them must agree.
Value ManagedObjects(std::vector<ManagedObject> objects);

// A 2.x FetchProperties reply's argument a{s(bv)}: each value a pair of KnownProperty or
// MissingProperty.
Value FetchedProperties(NamedValues properties);
// (true, <text>): a value the daemon gave.
Value KnownProperty(std::string text);
// (false, <reason>): a value the daemon could not give, and why.
Value MissingProperty(std::string reason);

}  // namespace TestSupport
