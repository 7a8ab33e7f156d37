#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

Common::Error CreatePool(DBusConnection* connection, std::string const& name, std::vector<std::string> const& devices, std::string& poolPath) {
    return Common::MakeError(Common::DBusFailure, ClientLocation("CreatePool", 427));
}

}  // namespace DuravOd::Impl
