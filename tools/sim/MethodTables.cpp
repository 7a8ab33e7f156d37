// SPDX-License-Identifier: MIT
#include "MethodTables.h"

#include "DaemonMethods.h"

namespace PoolbridgeSim {
namespace {

// Every daemon method answers "<result> return_code return_string".
#define POOLBRIDGE_SIM_METHOD(member, in, inNames, out, handler)            \
    SD_BUS_METHOD_WITH_NAMES(member, in, inNames, out,                      \
                             SD_BUS_PARAM(result) SD_BUS_PARAM(return_code) \
                                 SD_BUS_PARAM(return_string),               \
                             handler, SD_BUS_VTABLE_UNPRIVILEGED)
#define POOLBRIDGE_SIM_CODE_ONLY(member, in, inNames, handler)                               \
    SD_BUS_METHOD_WITH_NAMES(member, in, inNames, "qs",                                      \
                             SD_BUS_PARAM(return_code) SD_BUS_PARAM(return_string), handler, \
                             SD_BUS_VTABLE_UNPRIVILEGED)

const sd_bus_vtable Manager1[] = {
    POOLBRIDGE_SIM_METHOD("CreatePool", "s(bq)as",
                          SD_BUS_PARAM(name) SD_BUS_PARAM(redundancy) SD_BUS_PARAM(devices),
                          "(oao)qs", HandleCreatePool),
    POOLBRIDGE_SIM_METHOD("DestroyPool", "o", SD_BUS_PARAM(pool), "bqs", HandleDestroyPool),
    POOLBRIDGE_SIM_CODE_ONLY("ConfigureSimulator", "u", SD_BUS_PARAM(denominator),
                             HandleConfigureSimulator),
};

const sd_bus_vtable Pool1[] = {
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

const sd_bus_vtable Filesystem1[] = {
    POOLBRIDGE_SIM_METHOD("SetName", "s", SD_BUS_PARAM(name), "bqs", HandleSetFilesystemName),
};

const sd_bus_vtable BlockDev1[] = {
    POOLBRIDGE_SIM_METHOD("SetUserInfo", "s", SD_BUS_PARAM(id), "bqs", HandleSetUserInfo),
};

#define POOLBRIDGE_SIM_DESTROY_POOL                                         \
    POOLBRIDGE_SIM_METHOD("DestroyPool", "o", SD_BUS_PARAM(pool), "(bs)qs", \
                          HandleDestroyPoolChanged)
#define POOLBRIDGE_SIM_CONFIGURE_SIMULATOR                                         \
    POOLBRIDGE_SIM_CODE_ONLY("ConfigureSimulator", "u", SD_BUS_PARAM(denominator), \
                             HandleConfigureSimulator)

// CreatePool with a key description and Clevis information, as in 2.x Manager.r4 and 3.x
// Manager.r0 to r4.
#define POOLBRIDGE_SIM_CREATE_POOL_CLEVIS                                                   \
    POOLBRIDGE_SIM_METHOD("CreatePool", "s(bq)as(bs)(b(ss))",                               \
                          SD_BUS_PARAM(name) SD_BUS_PARAM(redundancy) SD_BUS_PARAM(devices) \
                              SD_BUS_PARAM(key_desc) SD_BUS_PARAM(clevis_info),             \
                          "(b(oao))qs", HandleCreatePoolChanged)

const sd_bus_vtable Manager2Base[] = {
    POOLBRIDGE_SIM_METHOD("CreatePool", "s(bq)as",
                          SD_BUS_PARAM(name) SD_BUS_PARAM(redundancy) SD_BUS_PARAM(devices),
                          "(b(oao))qs", HandleCreatePoolChanged),
    POOLBRIDGE_SIM_DESTROY_POOL,
    POOLBRIDGE_SIM_CONFIGURE_SIMULATOR,
};

const sd_bus_vtable Manager2Keyed[] = {
    POOLBRIDGE_SIM_METHOD("CreatePool", "s(bq)as(bs)",
                          SD_BUS_PARAM(name) SD_BUS_PARAM(redundancy) SD_BUS_PARAM(devices)
                              SD_BUS_PARAM(key_desc),
                          "(b(oao))qs", HandleCreatePoolChanged),
    POOLBRIDGE_SIM_DESTROY_POOL,
    POOLBRIDGE_SIM_CONFIGURE_SIMULATOR,
};

const sd_bus_vtable Manager2Clevis[] = {
    POOLBRIDGE_SIM_CREATE_POOL_CLEVIS,
    POOLBRIDGE_SIM_DESTROY_POOL,
    POOLBRIDGE_SIM_CONFIGURE_SIMULATOR,
};

const sd_bus_vtable Manager3Redundancy[] = {
    POOLBRIDGE_SIM_CREATE_POOL_CLEVIS,
    POOLBRIDGE_SIM_DESTROY_POOL,
};

const sd_bus_vtable Manager3Plain[] = {
    POOLBRIDGE_SIM_METHOD("CreatePool", "sas(bs)(b(ss))",
                          SD_BUS_PARAM(name) SD_BUS_PARAM(devices) SD_BUS_PARAM(key_desc)
                              SD_BUS_PARAM(clevis_info),
                          "(b(oao))qs", HandleCreatePoolChanged),
    POOLBRIDGE_SIM_DESTROY_POOL,
};

const sd_bus_vtable Manager3Tokens[] = {
    POOLBRIDGE_SIM_METHOD("CreatePool", "sasa((bu)s)a((bu)ss)(bt)(bs)(bb)",
                          SD_BUS_PARAM(name) SD_BUS_PARAM(devices) SD_BUS_PARAM(key_descs)
                              SD_BUS_PARAM(clevis_infos) SD_BUS_PARAM(journal_size)
                                  SD_BUS_PARAM(tag_spec) SD_BUS_PARAM(allocate_superblock),
                          "(b(oao))qs", HandleCreatePoolChanged),
    POOLBRIDGE_SIM_DESTROY_POOL,
};

#define POOLBRIDGE_SIM_POOL_MEMBERS                                                         \
    POOLBRIDGE_SIM_METHOD("DestroyFilesystems", "ao", SD_BUS_PARAM(filesystems), "(bas)qs", \
                          HandleDestroyFilesystemsChanged),                                 \
        POOLBRIDGE_SIM_METHOD("SnapshotFilesystem", "os",                                   \
                              SD_BUS_PARAM(origin) SD_BUS_PARAM(snapshot_name), "(bo)qs",   \
                              HandleSnapshotFilesystemChanged),                             \
        POOLBRIDGE_SIM_METHOD("AddDataDevs", "as", SD_BUS_PARAM(devices), "(bao)qs",        \
                              HandleAddDataDevsChanged),                                    \
        POOLBRIDGE_SIM_METHOD("SetName", "s", SD_BUS_PARAM(name), "(bs)qs",                 \
                              HandleSetPoolNameChanged)
#define POOLBRIDGE_SIM_CACHE_METHODS                                                             \
    POOLBRIDGE_SIM_METHOD("InitCache", "as", SD_BUS_PARAM(devices), "(bao)qs", HandleInitCache), \
        POOLBRIDGE_SIM_METHOD("AddCacheDevs", "as", SD_BUS_PARAM(devices), "(bao)qs",            \
                              HandleAddCacheDevsExtending)

const sd_bus_vtable Pool2Base[] = {
    POOLBRIDGE_SIM_METHOD("CreateFilesystems", "as", SD_BUS_PARAM(specs), "(ba(os))qs",
                          HandleCreateFilesystemsChanged),
    POOLBRIDGE_SIM_POOL_MEMBERS,
    POOLBRIDGE_SIM_METHOD("AddCacheDevs", "as", SD_BUS_PARAM(devices), "(bao)qs",
                          HandleAddCacheDevsCreating),
};

const sd_bus_vtable Pool2Revised[] = {
    POOLBRIDGE_SIM_METHOD("CreateFilesystems", "as", SD_BUS_PARAM(specs), "(ba(os))qs",
                          HandleCreateFilesystemsChanged),
    POOLBRIDGE_SIM_POOL_MEMBERS,
    POOLBRIDGE_SIM_CACHE_METHODS,
};

const sd_bus_vtable Pool3Sized[] = {
    POOLBRIDGE_SIM_METHOD("CreateFilesystems", "a(s(bs))", SD_BUS_PARAM(specs), "(ba(os))qs",
                          HandleCreateFilesystemsChanged),
    POOLBRIDGE_SIM_POOL_MEMBERS,
    POOLBRIDGE_SIM_CACHE_METHODS,
};

const sd_bus_vtable Pool3Limited[] = {
    POOLBRIDGE_SIM_METHOD("CreateFilesystems", "a(s(bs)(bs))", SD_BUS_PARAM(specs), "(ba(os))qs",
                          HandleCreateFilesystemsChanged),
    POOLBRIDGE_SIM_POOL_MEMBERS,
    POOLBRIDGE_SIM_CACHE_METHODS,
};

const sd_bus_vtable FilesystemNewer[] = {
    POOLBRIDGE_SIM_METHOD("SetName", "s", SD_BUS_PARAM(name), "(bs)qs",
                          HandleSetFilesystemNameChanged),
};

const sd_bus_vtable BlockDevNewer[] = {
    POOLBRIDGE_SIM_METHOD("SetUserInfo", "(bs)", SD_BUS_PARAM(id), "(bs)qs",
                          HandleSetUserInfoChanged),
};

const sd_bus_vtable FetchProperties[] = {
    SD_BUS_METHOD_WITH_NAMES("GetAllProperties", "", "", "a{s(bv)}", SD_BUS_PARAM(results),
                             HandleGetAllProperties, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("GetProperties", "as", SD_BUS_PARAM(properties), "a{s(bv)}",
                             SD_BUS_PARAM(results), HandleGetProperties,
                             SD_BUS_VTABLE_UNPRIVILEGED),
};

const sd_bus_vtable SimulatorControl[] = {
    SD_BUS_METHOD_WITH_NAMES("SetBlockDevState", "ss", SD_BUS_PARAM(devnode) SD_BUS_PARAM(state),
                             "b", SD_BUS_PARAM(changed), HandleSetBlockDevState,
                             SD_BUS_VTABLE_UNPRIVILEGED),
};

#undef POOLBRIDGE_SIM_CACHE_METHODS
#undef POOLBRIDGE_SIM_POOL_MEMBERS
#undef POOLBRIDGE_SIM_CONFIGURE_SIMULATOR
#undef POOLBRIDGE_SIM_CREATE_POOL_CLEVIS
#undef POOLBRIDGE_SIM_DESTROY_POOL
#undef POOLBRIDGE_SIM_CODE_ONLY
#undef POOLBRIDGE_SIM_METHOD

}  // namespace

std::span<const sd_bus_vtable> MethodsOf(MethodSet set) {
    switch (set) {
        case MethodSet::Manager1:
            return Manager1;
        case MethodSet::Pool1:
            return Pool1;
        case MethodSet::Filesystem1:
            return Filesystem1;
        case MethodSet::BlockDev1:
            return BlockDev1;
        case MethodSet::Manager2Base:
            return Manager2Base;
        case MethodSet::Manager2Keyed:
            return Manager2Keyed;
        case MethodSet::Manager2Clevis:
            return Manager2Clevis;
        case MethodSet::Pool2Base:
            return Pool2Base;
        case MethodSet::Pool2Revised:
            return Pool2Revised;
        case MethodSet::Manager3Redundancy:
            return Manager3Redundancy;
        case MethodSet::Manager3Plain:
            return Manager3Plain;
        case MethodSet::Manager3Tokens:
            return Manager3Tokens;
        case MethodSet::Pool3Sized:
            return Pool3Sized;
        case MethodSet::Pool3Limited:
            return Pool3Limited;
        case MethodSet::FilesystemNewer:
            return FilesystemNewer;
        case MethodSet::BlockDevNewer:
            return BlockDevNewer;
        case MethodSet::FetchProperties:
            return FetchProperties;
        case MethodSet::SimulatorControl:
            return SimulatorControl;
        case MethodSet::None:
            break;
    }
    return {};
}

}  // namespace PoolbridgeSim
