#include "InterfaceVtables.h"

#include <cstring>
#include <span>
#include <string>

#include "BusMessage.h"
#include "DaemonMethods.h"
#include "MethodContext.h"
#include "ObjectProperties.h"
#include "PropertyMessage.h"

namespace PoolbridgeSim {
namespace {

// Every daemon method answers "<result> return_code return_string".
#define POOLBRIDGE_SIM_METHOD(member, in, inNames, out, handler)            \
    SD_BUS_METHOD_WITH_NAMES(member, in, inNames, out,                      \
                             SD_BUS_PARAM(result) SD_BUS_PARAM(return_code) \
                                 SD_BUS_PARAM(return_string),               \
                             handler, SD_BUS_VTABLE_UNPRIVILEGED)

const sd_bus_vtable kManagerMethods[] = {
    POOLBRIDGE_SIM_METHOD("CreatePool", "s(bq)as",
                          SD_BUS_PARAM(name) SD_BUS_PARAM(redundancy) SD_BUS_PARAM(devices),
                          "(oao)qs", HandleCreatePool),
    POOLBRIDGE_SIM_METHOD("DestroyPool", "o", SD_BUS_PARAM(pool), "bqs", HandleDestroyPool),
    SD_BUS_METHOD_WITH_NAMES("ConfigureSimulator", "u", SD_BUS_PARAM(denominator), "qs",
                             SD_BUS_PARAM(return_code) SD_BUS_PARAM(return_string),
                             HandleConfigureSimulator, SD_BUS_VTABLE_UNPRIVILEGED),
};

const sd_bus_vtable kPoolMethods[] = {
    POOLBRIDGE_SIM_METHOD("CreateFilesystems", "as", SD_BUS_PARAM(specs), "a(os)qs",
                          HandleCreateFilesystems),
    POOLBRIDGE_SIM_METHOD("DestroyFilesystems", "ao", SD_BUS_PARAM(filesystems), "asqs",
                          HandleDestroyFilesystems),
    POOLBRIDGE_SIM_METHOD("SnapshotFilesystem", "os",
                          SD_BUS_PARAM(origin) SD_BUS_PARAM(snapshot_name), "oqs",
                          HandleSnapshotFilesystem),
    POOLBRIDGE_SIM_METHOD("AddDataDevs", "as", SD_BUS_PARAM(devices), "aoqs", HandleAddDataDevs),
    POOLBRIDGE_SIM_METHOD("AddCacheDevs", "as", SD_BUS_PARAM(devices), "aoqs", HandleAddCacheDevs),
    POOLBRIDGE_SIM_METHOD("SetName", "s", SD_BUS_PARAM(name), "bqs", HandleSetPoolName),
};

const sd_bus_vtable kFilesystemMethods[] = {
    POOLBRIDGE_SIM_METHOD("SetName", "s", SD_BUS_PARAM(name), "bqs", HandleSetFilesystemName),
};

const sd_bus_vtable kBlockDevMethods[] = {
    POOLBRIDGE_SIM_METHOD("SetUserInfo", "s", SD_BUS_PARAM(id), "bqs", HandleSetUserInfo),
};

#undef POOLBRIDGE_SIM_METHOD

std::span<const sd_bus_vtable> MethodsOf(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Manager:
            return kManagerMethods;
        case ObjectKind::Pool:
            return kPoolMethods;
        case ObjectKind::Filesystem:
            return kFilesystemMethods;
        case ObjectKind::BlockDev:
            return kBlockDevMethods;
    }
    return {};
}

int GetProperty(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply,
                void* userdata, sd_bus_error* error) {
    return Guarded(error, [&] {
        SimModel const& model = static_cast<MethodContext*>(userdata)->model;
        const std::optional<ObjectKind> kind = model.KindOf(path);
        const std::vector<PropertyValue> values = PropertyValues(model, path);
        const std::span<const PropertySpec> schema =
            kind ? PropertySchema(*kind) : std::span<const PropertySpec>();
        for (std::size_t index = 0; index < schema.size() && index < values.size(); ++index) {
            if (std::strcmp(schema[index].name, property) == 0) {
                AppendPropertyValue(reply, values[index]);
                return 1;
            }
        }
        return sd_bus_error_setf(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s",
                                 property);
    });
}

}  // namespace

std::vector<sd_bus_vtable> InterfaceVtable(ObjectKind kind) {
    std::vector<sd_bus_vtable> vtable;
    vtable.push_back(SD_BUS_VTABLE_START(0));
    for (sd_bus_vtable const& method : MethodsOf(kind)) {
        vtable.push_back(method);
    }
    for (PropertySpec const& property : PropertySchema(kind)) {
        vtable.push_back(SD_BUS_PROPERTY(property.name, property.signature, GetProperty, 0, 0));
    }
    vtable.push_back(SD_BUS_VTABLE_END);
    return vtable;
}

const sd_bus_vtable* FindMethod(ObjectKind kind, std::string_view member) {
    for (sd_bus_vtable const& method : MethodsOf(kind)) {
        if (member == method.x.method.member) {
            return &method;
        }
    }
    return nullptr;
}

}  // namespace PoolbridgeSim
