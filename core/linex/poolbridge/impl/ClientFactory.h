// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "common/Error.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/impl/CallTimeouts.h"

namespace DuravOd::Impl {

// StratisClient::Create with the reply timeouts the client's calls, and its registration with
// the bus, wait for. Not exported: Create passes the defaults.
Common::Error CreateClient(std::shared_ptr<StratisClient>& client, const CallTimeouts& timeouts);

}  // namespace DuravOd::Impl
