// SPDX-License-Identifier: MIT
// The 2.x and 3.x shapes of the daemon's methods: every result begins with whether anything
// changed, UUIDs come back where 1.x answered a boolean, and a request that is already
// satisfied is answered "not changed" with return code 0.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ChangeSignals.h"
#include "DaemonMethods.h"
#include "MethodReply.h"

namespace PoolbridgeSim {
namespace {

// What the newer daemons answer in place of a UUID when nothing changed.
constexpr const char NilUuid[] = "00000000000000000000000000000000";

sd_bus* BusOf(sd_bus_message* call) {
    return sd_bus_message_get_bus(call);
}

// The type and contents of the next argument; type 0 at the end.
std::pair<char, std::string> PeekType(sd_bus_message* call) {
    char type = 0;
    const char* contents = nullptr;
    if (CheckBus(sd_bus_message_peek_type(call, &type, &contents), "reading arguments") == 0) {
        return {0, {}};
    }
    return {type, contents == nullptr ? std::string() : std::string(contents)};
}

// The newer CreatePool signatures: name, the redundancy pair up to 3.4, the devices, then
// encryption arguments ("(bs)", "(b(ss))", or r8's token slot lists) and r8's integrity
// options. Whether any of the encryption arguments asks for encryption.
bool ReadEncryptionRequest(sd_bus_message* call) {
    for (auto [type, contents] = PeekType(call); type != 0;
         std::tie(type, contents) = PeekType(call)) {
        if (type == SD_BUS_TYPE_STRUCT && (contents == "bs" || contents == "b(ss)")) {
            CheckBus(sd_bus_message_enter_container(call, SD_BUS_TYPE_STRUCT, contents.c_str()),
                     "reading arguments");
            int given = 0;
            CheckBus(sd_bus_message_read_basic(call, 'b', &given), "reading arguments");
            if (given != 0) {
                return true;
            }
            CheckBus(sd_bus_message_skip(call, nullptr), "reading arguments");
            CheckBus(sd_bus_message_exit_container(call), "reading arguments");
        } else if (type == SD_BUS_TYPE_ARRAY) {
            CheckBus(sd_bus_message_enter_container(call, SD_BUS_TYPE_ARRAY, contents.c_str()),
                     "reading arguments");
            if (CheckBus(sd_bus_message_at_end(call, 0), "reading arguments") == 0) {
                return true;
            }
            CheckBus(sd_bus_message_exit_container(call), "reading arguments");
        } else {
            // r8's integrity options, which the simulator takes as given.
            CheckBus(sd_bus_message_skip(call, nullptr), "reading arguments");
        }
    }
    return false;
}

void AppendPathArray(sd_bus_message* reply, const std::vector<std::string>& paths) {
    AppendTextArray(reply, 'o', paths);
}

// Replies "(bao) q s" for a change that adds block devices, and signals them.
int ReplyAddedDevices(sd_bus_message* call, void* userdata,
                      const MethodOutcome<std::vector<std::string>>& outcome) {
    const MethodContext& context = ContextOf(userdata);
    if (!outcome.value.empty()) {
        SignalObjectsAdded(BusOf(call), context, outcome.value);
        SignalPropertiesChanged(BusOf(call), context, CallPath(call),
                                {Property::PoolTotalBytes, Property::PoolUsedBytesKnown,
                                 Property::PoolAllocatedBytes, Property::PoolHasCache});
    }
    return ReplyWith(call, userdata, outcome, [&](sd_bus_message* reply) {
        AppendChanged(reply, "ao", !outcome.value.empty(),
                      [&](sd_bus_message* inner) { AppendPathArray(inner, outcome.value); });
    });
}

int ReplyUuidChange(sd_bus_message* call, void* userdata, const MethodOutcome<bool>& outcome,
                    const std::string& uuid) {
    return ReplyWith(call, userdata, outcome, [&](sd_bus_message* reply) {
        AppendChanged(reply, "s", outcome.value, [&](sd_bus_message* inner) {
            const std::string text = outcome.value ? uuid : NilUuid;
            CheckBus(sd_bus_message_append_basic(inner, 's', text.c_str()), "writing a result");
        });
    });
}

// The UUID of the object at `path`, empty when there is none.
std::string UuidAt(const MethodContext& context, const std::string& path) {
    Property uuid = Property::BlockDevUuid;
    switch (context.model.KindOf(path).value_or(ObjectKind::BlockDev)) {
        case ObjectKind::Pool:
            uuid = Property::PoolUuid;
            break;
        case ObjectKind::Filesystem:
            uuid = Property::FilesystemUuid;
            break;
        default:
            break;
    }
    const PropertyValue value = ValueOf(context.model, path, uuid);
    const std::string* text = std::get_if<std::string>(&value);
    return text == nullptr ? std::string() : *text;
}

// "(bs)" holding a decimal byte count: the count, or the refusal's message.
std::optional<std::uint64_t> ReadSize(sd_bus_message* call, std::string& problem) {
    int given = 0;
    const char* text = nullptr;
    CheckBus(sd_bus_message_read(call, "(bs)", &given, &text), "reading arguments");
    if (given == 0) {
        return std::nullopt;
    }
    const std::string_view digits = text;
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        problem = fmt::format("Could not parse filesystem size string {} to integer value", text);
    }
    return bytes;
}

}  // namespace

int HandleCreatePoolChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string name = ReadText(call, 's');
        Redundancy redundancy;
        if (PeekType(call).first == SD_BUS_TYPE_STRUCT) {
            int given = 0;
            CheckBus(sd_bus_message_read(call, "(bq)", &given, &redundancy.code),
                     "reading arguments");
            redundancy.given = given != 0;
        }
        const std::vector<std::string> devices = ReadTextArray(call, 's');
        MethodContext& context = ContextOf(userdata);
        const MethodOutcome<CreatedPool> outcome =
            ReadEncryptionRequest(call)
                ? Refused<CreatedPool>(ReturnCode::Error,
                                       "poolbridge-sim does not simulate encryption; create the "
                                       "pool without a key or Clevis")
                : context.model.CreatePool(name, redundancy, devices);
        const bool created = outcome.value.poolPath != "/";
        if (created) {
            SignalObjectsAdded(BusOf(call), context, {outcome.value.poolPath});
            SignalObjectsAdded(BusOf(call), context, outcome.value.blockDevPaths);
        }
        return ReplyWith(call, userdata, outcome, [&](sd_bus_message* reply) {
            AppendChanged(reply, "(oao)", created, [&](sd_bus_message* inner) {
                CheckBus(sd_bus_message_open_container(inner, SD_BUS_TYPE_STRUCT, "oao"),
                         "writing a result");
                CheckBus(sd_bus_message_append_basic(inner, 'o', outcome.value.poolPath.c_str()),
                         "writing a result");
                AppendPathArray(inner, outcome.value.blockDevPaths);
                CheckBus(sd_bus_message_close_container(inner), "writing a result");
            });
        });
    });
}

int HandleDestroyPoolChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        MethodContext& context = ContextOf(userdata);
        const std::string pool = ReadText(call, 'o');
        std::string uuid;
        std::vector<std::string> blockDevs;
        if (context.model.KindOf(pool) == ObjectKind::Pool) {
            uuid = UuidAt(context, pool);
            for (ObjectNumber number :
                 context.model.FindPool(*context.model.Naming().NumberOf(pool))->blockDevs) {
                blockDevs.push_back(context.model.Naming().PathOf(number));
            }
        }
        const MethodOutcome<bool> outcome = context.model.DestroyPool(pool);
        if (outcome.value) {
            SignalObjectsRemoved(BusOf(call), context, ObjectKind::BlockDev, blockDevs);
            SignalObjectsRemoved(BusOf(call), context, ObjectKind::Pool, {pool});
        }
        return ReplyUuidChange(call, userdata, outcome, uuid);
    });
}

int HandleCreateFilesystemsChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        std::vector<FilesystemSpec> specs;
        std::string problem;
        const auto [type, contents] = PeekType(call);
        if (contents == "s") {
            for (std::string& name : ReadTextArray(call, 's')) {
                specs.push_back({std::move(name), std::nullopt});
            }
        } else {
            CheckBus(sd_bus_message_enter_container(call, SD_BUS_TYPE_ARRAY, contents.c_str()),
                     "reading arguments");
            const std::string fields = contents.substr(1, contents.size() - 2);
            while (
                CheckBus(sd_bus_message_enter_container(call, SD_BUS_TYPE_STRUCT, fields.c_str()),
                         "reading arguments") > 0) {
                FilesystemSpec spec;
                spec.name = ReadText(call, 's');
                spec.sizeBytes = ReadSize(call, problem);
                if (fields == "s(bs)(bs)") {
                    ReadSize(call, problem);
                }
                CheckBus(sd_bus_message_exit_container(call), "reading arguments");
                specs.push_back(std::move(spec));
            }
            CheckBus(sd_bus_message_exit_container(call), "reading arguments");
        }
        MethodContext& context = ContextOf(userdata);
        using Result = std::vector<CreatedFilesystem>;
        const MethodOutcome<Result> outcome =
            problem.empty() || specs.size() > 1
                ? context.model.CreateFilesystems(CallPath(call), specs)
                : Refused<Result>(ReturnCode::Error, problem);
        std::vector<std::string> paths;
        for (const CreatedFilesystem& created : outcome.value) {
            paths.push_back(created.path);
        }
        if (!paths.empty()) {
            SignalObjectsAdded(BusOf(call), context, paths);
            SignalPropertiesChanged(BusOf(call), context, CallPath(call),
                                    {Property::PoolUsedBytesKnown, Property::PoolAllocatedBytes});
        }
        return ReplyWith(call, userdata, outcome, [&](sd_bus_message* reply) {
            AppendChanged(reply, "a(os)", !outcome.value.empty(), [&](sd_bus_message* inner) {
                CheckBus(sd_bus_message_open_container(inner, SD_BUS_TYPE_ARRAY, "(os)"),
                         "writing a result");
                for (const CreatedFilesystem& created : outcome.value) {
                    CheckBus(sd_bus_message_append(inner, "(os)", created.path.c_str(),
                                                   created.name.c_str()),
                             "writing a result");
                }
                CheckBus(sd_bus_message_close_container(inner), "writing a result");
            });
        });
    });
}

int HandleDestroyFilesystemsChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        MethodContext& context = ContextOf(userdata);
        const std::vector<std::string> filesystems = ReadTextArray(call, 'o');
        std::vector<std::string> present;
        for (const std::string& path : filesystems) {
            if (context.model.KindOf(path) == ObjectKind::Filesystem) {
                present.push_back(path);
            }
        }
        const auto outcome = context.model.DestroyFilesystems(CallPath(call), filesystems);
        std::vector<std::string> gone;
        for (const std::string& path : present) {
            if (!context.model.KindOf(path)) {
                gone.push_back(path);
            }
        }
        SignalObjectsRemoved(BusOf(call), context, ObjectKind::Filesystem, gone);
        // The newer daemons answer "changed" for every request they carried out, also when no
        // path named a filesystem of the pool.
        const bool carriedOut = outcome.returnCode == ReturnCode::Ok;
        return ReplyWith(call, userdata, outcome, [&](sd_bus_message* reply) {
            AppendChanged(reply, "as", carriedOut, [&](sd_bus_message* inner) {
                AppendTextArray(inner, 's', outcome.value);
            });
        });
    });
}

int HandleSnapshotFilesystemChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string origin = ReadText(call, 'o');
        const std::string name = ReadText(call, 's');
        MethodContext& context = ContextOf(userdata);
        const auto outcome = context.model.SnapshotFilesystem(CallPath(call), origin, name);
        const bool created = outcome.value != "/";
        if (created) {
            SignalObjectsAdded(BusOf(call), context, {outcome.value});
        }
        return ReplyWith(call, userdata, outcome, [&](sd_bus_message* reply) {
            AppendChanged(reply, "o", created, [&](sd_bus_message* inner) {
                CheckBus(sd_bus_message_append_basic(inner, 'o', outcome.value.c_str()),
                         "writing a result");
            });
        });
    });
}

int HandleAddDataDevsChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return HandleAddingDevices(call, userdata, error, &SimModel::AddDataDevs, ReplyAddedDevices);
}

int HandleAddCacheDevsCreating(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return HandleAddingDevices(call, userdata, error, &SimModel::AddCacheDevs, ReplyAddedDevices);
}

int HandleInitCache(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return HandleAddingDevices(call, userdata, error, &SimModel::InitCache, ReplyAddedDevices);
}

int HandleAddCacheDevsExtending(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return HandleAddingDevices(call, userdata, error, &SimModel::ExtendCache, ReplyAddedDevices);
}

int HandleSetPoolNameChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string name = ReadText(call, 's');
        MethodContext& context = ContextOf(userdata);
        const std::string pool = CallPath(call);
        const auto outcome = context.model.SetPoolName(pool, name);
        if (outcome.value) {
            SignalPoolRenamed(BusOf(call), context, pool);
        }
        return ReplyUuidChange(call, userdata, outcome, UuidAt(context, pool));
    });
}

int HandleSetFilesystemNameChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        const std::string name = ReadText(call, 's');
        MethodContext& context = ContextOf(userdata);
        const std::string filesystem = CallPath(call);
        const auto outcome = context.model.SetFilesystemName(filesystem, name);
        if (outcome.value) {
            SignalPropertiesChanged(BusOf(call), context, filesystem,
                                    {Property::FilesystemName, Property::FilesystemDevnode});
        }
        return ReplyUuidChange(call, userdata, outcome, UuidAt(context, filesystem));
    });
}

int HandleSetUserInfoChanged(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        int given = 0;
        const char* id = nullptr;
        CheckBus(sd_bus_message_read(call, "(bs)", &given, &id), "reading arguments");
        MethodContext& context = ContextOf(userdata);
        const std::string blockDev = CallPath(call);
        const auto outcome =
            context.model.SetBlockDevUserInfo(blockDev, given != 0 ? id : std::string());
        return ReplyUuidChange(call, userdata, outcome, UuidAt(context, blockDev));
    });
}

}  // namespace PoolbridgeSim
