// SPDX-License-Identifier: MIT
#pragma once

// Everything a host needs to manage Stratis storage through the library.
#include "common/Error.h"
#include "common/ErrorCodes.h"
#include "common/Guid.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/StratisClientExtensions.h"
#include "poolbridge/StratisConfig.h"
#include "poolbridge/StratisDetails.h"
