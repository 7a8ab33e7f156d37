// SPDX-License-Identifier: MIT
#include "DaemonMethods.h"

#include <cstdint>
#include <string>
#include <vector>

#include "BusMessage.h"
#include "ChangeSignals.h"
#include "MethodReply.h"

namespace PoolbridgeSim {
namespace {

void AppendValue(sd_bus_message* reply, const CreatedPool& pool) {
    CheckBus(sd_bus_message_open_container(reply, SD_BUS_TYPE_STRUCT, "oao"), "writing a result");
    CheckBus(sd_bus_message_append_basic(reply, 'o', pool.poolPath.c_str()), "writing a result");
    AppendTextArray(reply, 'o', pool.blockDevPaths);
    CheckBus(sd_bus_message_close_container(reply), "writing a result");
}

void AppendValue(sd_bus_message* reply, const std::vector<CreatedFilesystem>& filesystems) {
    CheckBus(sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "(os)"), "writing a result");
    for (const CreatedFilesystem& filesystem : filesystems) {
        CheckBus(
            sd_bus_message_append(reply, "(os)", filesystem.path.c_str(), filesystem.name.c_str()),
            "writing a result");
    }
    CheckBus(sd_bus_message_close_container(reply), "writing a result");
}

void AppendValue(sd_bus_message* reply, bool value) {
    AppendBool(reply, value);
}

void AppendValue(sd_bus_message*, NoValue) {}

// The result value is an object path, or an array of object paths or of strings.
struct PathValue {
    const std::string& path;
};
struct TextArrayValue {
    char type;
    const std::vector<std::string>& texts;
};

void AppendValue(sd_bus_message* reply, PathValue value) {
    CheckBus(sd_bus_message_append_basic(reply, 'o', value.path.c_str()), "writing a result");
}

void AppendValue(sd_bus_message* reply, TextArrayValue value) {
    AppendTextArray(reply, value.type, value.texts);
}

// Sends the reply "<value> q s" of a daemon method.
template <typename Value, typename Written>
int Reply(sd_bus_message* call, void* userdata, const MethodOutcome<Value>& outcome,
          const Written& written) {
    return ReplyWith(call, userdata, outcome,
                     [&written](sd_bus_message* reply) { AppendValue(reply, written); });
}

template <typename Value>
int Reply(sd_bus_message* call, void* userdata, const MethodOutcome<Value>& outcome) {
    return Reply(call, userdata, outcome, outcome.value);
}

int ReplyWithPaths(sd_bus_message* call, void* userdata,
                   const MethodOutcome<std::vector<std::string>>& outcome) {
    return Reply(call, userdata, outcome, TextArrayValue{'o', outcome.value});
}

}  // namespace

int HandleCreatePool(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const char* name = nullptr;
        int given = 0;
        std::uint16_t code = 0;
        CheckBus(sd_bus_message_read(call, "s(bq)", &name, &given, &code), "reading arguments");
        const std::string poolName = name;
        const std::vector<std::string> devices = ReadTextArray(call, 's');
        return Reply(call, userdata,
                     ContextOf(userdata).model.CreatePool(poolName, {given != 0, code}, devices));
    });
}

int HandleDestroyPool(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string pool = ReadText(call, 'o');
        return Reply(call, userdata, ContextOf(userdata).model.DestroyPool(pool));
    });
}

int HandleConfigureSimulator(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        std::uint32_t denominator = 0;
        CheckBus(sd_bus_message_read_basic(call, 'u', &denominator), "reading an argument");
        return Reply(call, userdata, ContextOf(userdata).model.ConfigureSimulator(denominator));
    });
}

int HandleCreateFilesystems(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::vector<std::string> specs = ReadTextArray(call, 's');
        return Reply(call, userdata,
                     ContextOf(userdata).model.CreateFilesystems(CallPath(call), specs));
    });
}

int HandleDestroyFilesystems(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::vector<std::string> filesystems = ReadTextArray(call, 'o');
        const auto outcome =
            ContextOf(userdata).model.DestroyFilesystems(CallPath(call), filesystems);
        return Reply(call, userdata, outcome, TextArrayValue{'s', outcome.value});
    });
}

int HandleSnapshotFilesystem(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string origin = ReadText(call, 'o');
        const std::string name = ReadText(call, 's');
        const auto outcome =
            ContextOf(userdata).model.SnapshotFilesystem(CallPath(call), origin, name);
        return Reply(call, userdata, outcome, PathValue{outcome.value});
    });
}

int HandleAddDataDevs(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return HandleAddingDevices(call, userdata, error, &SimModel::AddDataDevs, ReplyWithPaths);
}

int HandleAddCacheDevs(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return HandleAddingDevices(call, userdata, error, &SimModel::AddCacheDevs, ReplyWithPaths);
}

int HandleSetPoolName(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string name = ReadText(call, 's');
        const auto outcome = ContextOf(userdata).model.SetPoolName(CallPath(call), name);
        if (outcome.value) {
            SignalPoolRenamed(sd_bus_message_get_bus(call), ContextOf(userdata), CallPath(call));
        }
        return Reply(call, userdata, outcome);
    });
}

int HandleSetFilesystemName(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string name = ReadText(call, 's');
        const auto outcome = ContextOf(userdata).model.SetFilesystemName(CallPath(call), name);
        if (outcome.value) {
            SignalPropertiesChanged(sd_bus_message_get_bus(call), ContextOf(userdata),
                                    CallPath(call), {Property::FilesystemName});
        }
        return Reply(call, userdata, outcome);
    });
}

int HandleSetUserInfo(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string id = ReadText(call, 's');
        return Reply(call, userdata,
                     ContextOf(userdata).model.SetBlockDevUserInfo(CallPath(call), id));
    });
}

}  // namespace PoolbridgeSim
