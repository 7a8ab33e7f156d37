// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "common/ErrorInfo.h"

namespace DuravOd::Impl {

// Every error this library raises names the client module and a fixed line of it.
inline constexpr const char ClientModulePath[] = "core/linex/poolbridge/impl/stratis";
inline constexpr uint64_t ModuleLocationBase = 0xD78EE5F61EF55724;

constexpr Common::ErrorLocation ClientLocation(const char* function, uint32_t line) {
    return {ModuleLocationBase + line, ClientModulePath, function, line};
}

}  // namespace DuravOd::Impl
