#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/Operations.h"

namespace DuravOd::Impl {

Common::Error CreateFilesystem(DBusConnection* connection, std::string const& poolPath, std::string const& name, std::string& filesystemPath) {
    return Common::MakeError(Common::DBusFailure, ClientLocation("CreateFilesystem", 484));
}

}  // namespace DuravOd::Impl
