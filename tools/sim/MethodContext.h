// SPDX-License-Identifier: MIT
#pragma once

#include "ApiSurface.h"
#include "CallLog.h"
#include "SimModel.h"

namespace PoolbridgeSim {

// What the method and property handlers work with: the user data of every vtable entry. The
// service owns it and hands it to sd-bus; the handlers need nothing else of the service.
struct MethodContext {
    SimModel& model;
    const CallLog& log;
    const ApiSurface& surface;
};

}  // namespace PoolbridgeSim
