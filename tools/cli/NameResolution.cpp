// SPDX-License-Identifier: MIT
#include "NameResolution.h"

#include "Failure.h"

namespace PoolbridgeCli {
namespace {

bool IsPlaceholder(const Pool& pool) {
    return pool.ObjectPath.empty();
}

// The one item of `items` that `matches`; `missing` and `ambiguous` say what else happened.
template <typename Item, typename Matches>
const Item& FindOne(const std::vector<Item>& items, Matches matches, const Failure& missing,
                    const Failure& ambiguous) {
    const Item* found = nullptr;
    for (const Item& item : items) {
        if (matches(item)) {
            if (found != nullptr) {
                throw ambiguous;
            }
            found = &item;
        }
    }
    if (found == nullptr) {
        throw missing;
    }
    return *found;
}

}  // namespace

const Pool& FindPool(const std::vector<Pool>& pools, const std::string& name) {
    return FindOne(
        pools, [&](const Pool& pool) { return !IsPlaceholder(pool) && pool.Name == name; },
        Failure(FailureKind::UnknownPool,
                "no pool named \"" + name + "\" (see \"poolbridge pool list\")"),
        Failure(FailureKind::AmbiguousName,
                "the daemon reports more than one pool named \"" + name + "\""));
}

const Filesystem& FindFilesystem(const Pool& pool, const std::string& name) {
    return FindOne(
        pool.Volumes, [&](const Filesystem& volume) { return volume.Name == name; },
        Failure(FailureKind::UnknownFilesystem, "pool \"" + pool.Name +
                                                    "\" has no filesystem named \"" + name +
                                                    "\" (see \"poolbridge filesystem list\")"),
        Failure(FailureKind::AmbiguousName, "the daemon reports more than one filesystem named \"" +
                                                name + "\" in pool \"" + pool.Name + "\""));
}

}  // namespace PoolbridgeCli
