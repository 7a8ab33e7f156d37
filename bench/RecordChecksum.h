// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "poolbridge/StratisConfig.h"

namespace Bench {

// One field of one object: a hash of the object's path, the field's name and its value. A
// member's pool counts as its field "Pool" with the pool's path as value.
uint64_t FieldHash(std::string_view objectPath, std::string_view field, std::string_view value);

// The sum of FieldHash over every field of every record: two decoders that fill the same
// records, with every member under the same pool, give the same sum whatever their order.
uint64_t RecordsChecksum(const std::vector<DuravOd::StratisPool>& pools);

// A decoder that keeps no records adds up FieldHash of what it read in the same way.
class ChecksumSink {
  public:
    void Field(std::string_view objectPath, std::string_view field, std::string_view value) {
        sum_ += FieldHash(objectPath, field, value);
    }
    void Tier(std::string_view objectPath, uint16_t tier);
    uint64_t Sum() const { return sum_; }

  private:
    uint64_t sum_ = 0;
};

}  // namespace Bench
