// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// The pools of one configuration walk, keyed by object path, for every kind of pool record.
namespace DuravOd::Impl {

// std::string compares through char_traits<char>, which orders bytes as unsigned char, so the
// map order is the byte-wise order the host relies on. std::less<> lets a lookup take the path
// borrowed from the reply without copying it.
template <typename Pool>
using PoolMap = std::map<std::string, Pool, std::less<>>;

// A pool that only members have named so far stays a placeholder with an empty ObjectPath.
template <typename Pool>
Pool& FindOrInsert(PoolMap<Pool>& poolMap, std::string_view path) {
    auto place = poolMap.lower_bound(path);
    if (place == poolMap.end() || place->first != path) {
        place = poolMap.emplace_hint(place, std::piecewise_construct, std::forward_as_tuple(path),
                                     std::forward_as_tuple());
    }
    return place->second;
}

// The walk's pools in the map's order; the map is left with moved-from records.
template <typename Pool>
std::vector<Pool> SortedPools(PoolMap<Pool>& poolMap) {
    std::vector<Pool> sorted;
    sorted.reserve(poolMap.size());
    for (auto& entry : poolMap) {
        sorted.push_back(std::move(entry.second));
    }
    return sorted;
}

}  // namespace DuravOd::Impl
