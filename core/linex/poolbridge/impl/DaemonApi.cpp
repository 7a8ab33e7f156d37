#include "poolbridge/impl/DaemonApi.h"

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusErrorRecord.h"
#include "poolbridge/impl/DBusNames.h"
#include "poolbridge/impl/DBusOwners.h"
#include "poolbridge/impl/ReplyWait.h"

namespace DuravOd::Impl {
namespace {

// dbus_bus_name_has_owner, with the query's bounded wait.
dbus_bool_t NameHasOwner(const ClientChannel& channel, const char* name, DBusError& error) {
    MessagePtr question(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     DBUS_INTERFACE_DBUS, "NameHasOwner"));
    if (question == nullptr ||
        !dbus_message_append_args(question.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
        dbus_set_error_const(&error, DBUS_ERROR_NO_MEMORY, "Not enough memory");
        return FALSE;
    }
    AwaitedReply answer =
        SendAndAwaitReply(channel.connection, question.get(), channel.timeouts.queryMs, error);
    dbus_bool_t owned = FALSE;
    if (answer.reply != nullptr) {
        dbus_message_get_args(answer.reply.get(), &error, DBUS_TYPE_BOOLEAN, &owned,
                              DBUS_TYPE_INVALID);
    }
    return owned;
}

}  // namespace

// Asks the bus whether the daemon's name has an owner.
Common::Error GetDaemonApi(const ClientChannel& channel, std::string& busName) {
    if (channel.connection == nullptr) {
        return Common::MakeError(Common::DBusFailure, ClientLocation(DaemonApiCallFailedSite));
    }
    DBusError error;
    dbus_error_init(&error);
    dbus_bool_t owned = NameHasOwner(channel, StratisBusName, error);
    if (dbus_error_is_set(&error)) {
        return MakeDBusError(ClientLocation(DaemonApiCallFailedSite), error);
    }
    if (!owned) {
        return Common::MakeDBusErrorRecord(ClientLocation(DaemonApiNoOwnerSite),
                                           DBUS_ERROR_SERVICE_UNKNOWN,
                                           "No daemon owns org.storage.stratis1 on the system bus");
    }
    busName = StratisBusName;
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
