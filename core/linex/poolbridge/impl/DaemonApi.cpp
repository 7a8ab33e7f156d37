#include "poolbridge/impl/DaemonApi.h"

#include "common/ErrorRecords.h"
#include "poolbridge/impl/CallSites.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusErrorRecord.h"
#include "poolbridge/impl/DBusNames.h"

namespace DuravOd::Impl {

// Asks the bus whether the daemon's name has an owner.
Common::Error GetDaemonApi(DBusConnection* connection, std::string& busName) {
    if (connection == nullptr) {
        return Common::MakeError(Common::DBusFailure, ClientLocation(DaemonApiCallFailedSite));
    }
    DBusError error;
    dbus_error_init(&error);
    dbus_bool_t owned = dbus_bus_name_has_owner(connection, StratisBusName, &error);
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
