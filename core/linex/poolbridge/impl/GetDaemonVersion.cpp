#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

Common::Error GetDaemonVersion(DBusConnection* connection, std::string& version) {
    return Common::MakeError(Common::DBusFailure, ClientLocation("GetDaemonVersion", 372));
}

}  // namespace DuravOd::Impl
