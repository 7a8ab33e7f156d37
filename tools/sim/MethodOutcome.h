// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "StratisNames.h"

namespace PoolbridgeSim {

// What a daemon method answers: its result value, then the return code and message. On a
// non-zero code the value is the method's default first value.
template <typename Value>
struct MethodOutcome {
    Value value{};
    ReturnCode returnCode = ReturnCode::Ok;
    std::string message = OkMessage;
};

template <typename Value>
MethodOutcome<Value> Succeeded(Value value) {
    return {std::move(value), ReturnCode::Ok, OkMessage};
}

template <typename Value>
MethodOutcome<Value> Refused(ReturnCode code, std::string message, Value defaultValue = Value{}) {
    return {std::move(defaultValue), code, std::move(message)};
}

// The result value of a method that answers only with the return code and message.
struct NoValue {};

// The result of CreatePool: the pool and its block devices.
struct CreatedPool {
    std::string poolPath = "/";
    std::vector<std::string> blockDevPaths;
};

// One element of the result of CreateFilesystems.
struct CreatedFilesystem {
    std::string path;
    std::string name;
};

}  // namespace PoolbridgeSim
