// SPDX-License-Identifier: MIT
// The simulator's own control interface, which no daemon has: it changes what the daemon
// would see change on its own, such as a device that fails.
#include <array>
#include <string>
#include <string_view>

#include "ChangeSignals.h"
#include "DaemonMethods.h"
#include "MethodReply.h"

namespace PoolbridgeSim {
namespace {

struct StateWord {
    std::string_view word;
    BlockDevState state;
};

constexpr std::array<StateWord, 5> StateWords{{
    {"missing", BlockDevState::Missing},
    {"bad", BlockDevState::Bad},
    {"spare", BlockDevState::Spare},
    {"notinuse", BlockDevState::NotInUse},
    {"inuse", BlockDevState::InUse},
}};

}  // namespace

int HandleSetBlockDevState(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        MethodContext& context = ContextOf(userdata);
        const std::string devnode = ReadText(call, 's');
        const std::string word = ReadText(call, 's');
        const auto named =
            std::find_if(StateWords.begin(), StateWords.end(),
                         [&word](const StateWord& entry) { return entry.word == word; });
        if (named == StateWords.end()) {
            return sd_bus_reply_method_errorf(
                call, SD_BUS_ERROR_INVALID_ARGS,
                "Unknown state \"%s\": missing, bad, spare, notinuse or inuse", word.c_str());
        }
        const std::optional<ObjectNumber> blockDev = context.model.BlockDevOn(devnode);
        if (!blockDev) {
            return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS,
                                              "No block device holds %s", devnode.c_str());
        }
        const bool changed = context.model.FindBlockDev(*blockDev)->state != named->state;
        context.model.SetBlockDevState(*blockDev, named->state);
        if (changed) {
            SignalPropertiesChanged(sd_bus_message_get_bus(call), context,
                                    context.model.Naming().PathOf(*blockDev),
                                    {Property::BlockDevState});
        }
        MessagePtr reply = NewMethodReturn(call);
        AppendBool(reply.get(), changed);
        CheckBus(sd_bus_send(nullptr, reply.get(), nullptr), "sending a reply");
        return 1;
    });
}

}  // namespace PoolbridgeSim
