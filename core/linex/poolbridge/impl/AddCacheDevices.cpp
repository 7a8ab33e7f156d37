#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

Common::Error AddCacheDevices(DBusConnection* connection, std::string const& poolPath, std::vector<std::string> const& devices) {
    return Common::MakeError(Common::DBusFailure, ClientLocation("AddCacheDevices", 460));
}

}  // namespace DuravOd::Impl
