// SPDX-License-Identifier: MIT
#pragma once

// Symbols that a shared library built from this tree hands to its hosts.
#define COMMON_EXPORT __attribute__((visibility("default")))
