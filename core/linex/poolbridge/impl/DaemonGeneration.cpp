// SPDX-License-Identifier: MIT
#include "poolbridge/impl/DaemonGeneration.h"

#include <cstring>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/ReplyReaders.h"

namespace DuravOd::Impl {
namespace {

bool NameHasOwner(const ClientChannel& channel, const char* name) {
    dbus_bool_t owned = FALSE;
    Common::Error result = CallMethod(
        channel, NameHasOwnerCall, BusDriverPath,
        [name](MessageWriter& writer) { writer.String(name, "The bus name"); },
        [&owned](DBusMessageIter& reply) {
            return ExtractFromDBusValue<DBUS_TYPE_BOOLEAN>(owned, reply);
        });
    return !result.Failed() && owned;
}

}  // namespace

bool NoDaemonAnswered(const Common::Error& result) noexcept {
    const Common::ErrorInfo* head = result.Head();
    if (!result.Failed() || head->kind != &Common::DBusErrorKind) {
        return false;
    }
    const char* name = head->kind->GetTextField(head, "Name");
    return name != nullptr && (std::strcmp(name, ServiceUnknownError) == 0 ||
                               std::strcmp(name, NameHasNoOwnerError) == 0);
}

const ApiGeneration* FindNewerGeneration(const ClientChannel& channel) {
    for (const ApiGeneration* api : {&Stratis3Api, &Stratis2Api}) {
        if (NameHasOwner(channel, api->busName)) {
            return api;
        }
    }
    return nullptr;
}

Common::Error IdentifyDaemon(const ClientChannel& channel, DaemonGeneration& generation,
                             const ApiGeneration*& api) {
    if (!generation.Known()) {
        for (const ApiGeneration* candidate : {&Stratis1Api, &Stratis3Api, &Stratis2Api}) {
            if (NameHasOwner(channel, candidate->busName)) {
                generation.Settle(*candidate);
                break;
            }
        }
    }
    if (!generation.Known()) {
        return Common::MakeDBusErrorRecord(
            ClientLocation(NoGenerationSite), ServiceUnknownError,
            "Nothing owns org.storage.stratis1, org.storage.stratis3 or org.storage.stratis2");
    }
    api = &generation.Api();
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
