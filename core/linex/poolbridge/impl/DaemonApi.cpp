#include "poolbridge/impl/DaemonApi.h"

#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusErrorRecord.h"
#include "poolbridge/impl/DBusNames.h"
#include "poolbridge/impl/ExtensionCallSites.h"

namespace DuravOd::Impl {

// Asks the bus whether the daemon's name has an owner.
Common::Error GetDaemonApi(DBusConnection* connection, std::string& busName) {
    if (connection == nullptr) {
        return Common::MakeError(Common::DBusFailure,
                                 ClientLocation("GetDaemonApi", DaemonApiCallFailedLine));
    }
    DBusError error;
    dbus_error_init(&error);
    dbus_bool_t owned = dbus_bus_name_has_owner(connection, StratisBusName, &error);
    if (dbus_error_is_set(&error)) {
        return MakeDBusError(ClientLocation("GetDaemonApi", DaemonApiCallFailedLine), error);
    }
    if (!owned) {
        return Common::MakeDBusErrorRecord(ClientLocation("GetDaemonApi", DaemonApiNoOwnerLine),
                                           DBUS_ERROR_SERVICE_UNKNOWN,
                                           "No daemon owns org.storage.stratis1 on the system bus");
    }
    busName = StratisBusName;
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
