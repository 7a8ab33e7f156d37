// SPDX-License-Identifier: MIT
#pragma once

#define POOLBRIDGE_EXPORT __attribute__((visibility("default")))
