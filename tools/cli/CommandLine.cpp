// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <iostream>

#include "ExitCodes.h"

namespace PoolbridgeCli {
namespace {

constexpr const char* ExitStatusFooter =
    "Exit status: 0 success, 1 the daemon refused the request, 2 usage error, 3 unknown pool or\n"
    "filesystem, 4 daemon not running or not answering, 5 unexpected reply or error,\n"
    "6 permission denied, 7 the output could not be written.";

}  // namespace

CommandLine::CommandLine()
    : app_("Manage Stratis storage through the Stratis daemon on the D-Bus system bus.",
           "poolbridge") {
    app_.footer(ExitStatusFooter);
    // A command word is required unless --version is given; Parse checks that.
    app_.require_subcommand(0, 1);
    app_.fallthrough();
    AddOutputOptions(app_);
    app_.add_flag("--version", version_,
                  "Print the client's version, and the daemon's when one answers");
    AddDaemonCommands();
    AddPoolCommands();
    AddFilesystemCommands();
    AddBlockdevCommands();
    AddUuidCommand();
    AddMetricsCommand();
}

void CommandLine::AddOutputOptions(CLI::App& app) {
    app.add_flag("--json", output_.json, "Print one JSON document (see docs/cli.md)");
    app.add_flag("-v,--verbose", output_.verbose, "On failure, print the whole error chain");
    app.add_option("--timeout", timeout_,
                   "Wait this many seconds for each reply of the daemon (default: "
                   "STRATIS_DBUS_TIMEOUT in milliseconds, else 25 for queries and 120 for "
                   "changes)")
        ->type_name("SECONDS");
}

CLI::App* CommandLine::AddCommand(CLI::App& parent, const std::string& name,
                                  const std::string& description,
                                  std::function<void(CommandContext&)> command) {
    CLI::App* sub = parent.add_subcommand(name, description);
    AddOutputOptions(*sub);
    sub->callback([this, command = std::move(command)] { command_ = command; });
    return sub;
}

void CommandLine::AddDaemonCommands() {
    CLI::App* daemon = app_.add_subcommand("daemon", "The Stratis daemon")->require_subcommand(1);
    AddCommand(*daemon, "version", "Print the daemon's version", RunDaemonVersion);
}

void CommandLine::AddPoolCommands() {
    CLI::App* pool = app_.add_subcommand("pool", "Pools")->require_subcommand(1);
    AddCommand(*pool, "list", "List pools with their sizes and states", RunPoolList);

    CLI::App* create = AddCommand(*pool, "create", "Create a pool from block devices",
                                  [this](auto& c) { RunPoolCreate(c, name_, devices_); });
    create->add_option("NAME", name_, "Name of the new pool")->required();
    create->add_option("DEVICE", devices_, "Block devices for the pool")->required();

    CLI::App* data = AddCommand(*pool, "add-data", "Add data devices to a pool",
                                [this](auto& c) { RunPoolAddData(c, name_, devices_); });
    data->add_option("NAME", name_, "Name of the pool")->required();
    data->add_option("DEVICE", devices_, "Block devices to add as data devices")->required();

    CLI::App* cache = AddCommand(*pool, "add-cache", "Add cache devices to a pool",
                                 [this](auto& c) { RunPoolAddCache(c, name_, devices_); });
    cache->add_option("NAME", name_, "Name of the pool")->required();
    cache->add_option("DEVICE", devices_, "Block devices to add as cache")->required();

    CLI::App* rename = AddCommand(*pool, "rename", "Rename a pool",
                                  [this](auto& c) { RunPoolRename(c, name_, newName_); });
    rename->add_option("OLD", name_, "Name of the pool")->required();
    rename->add_option("NEW", newName_, "Its new name")->required();

    CLI::App* destroy = AddCommand(*pool, "destroy", "Destroy a pool without filesystems",
                                   [this](auto& c) { RunPoolDestroy(c, name_); });
    destroy->add_option("NAME", name_, "Name of the pool")->required();
}

void CommandLine::AddFilesystemCommands() {
    CLI::App* filesystem =
        app_.add_subcommand("filesystem", "Filesystems of pools")->require_subcommand(1);
    filesystem->alias("fs");
    CLI::App* list = AddCommand(*filesystem, "list", "List filesystems, of all pools or of one",
                                [this](auto& c) { RunFilesystemList(c, poolFilter_); });
    list->add_option("POOL", poolFilter_, "Only the filesystems of this pool");

    CLI::App* create = AddCommand(*filesystem, "create", "Create a filesystem in a pool",
                                  [this](auto& c) { RunFilesystemCreate(c, pool_, name_); });
    create->add_option("POOL", pool_, "Name of the pool")->required();
    create->add_option("NAME", name_, "Name of the new filesystem")->required();

    CLI::App* snapshot =
        AddCommand(*filesystem, "snapshot", "Snapshot a filesystem as a new filesystem",
                   [this](auto& c) { RunFilesystemSnapshot(c, pool_, name_, newName_); });
    snapshot->add_option("POOL", pool_, "Name of the pool")->required();
    snapshot->add_option("ORIGIN", name_, "Name of the filesystem to snapshot")->required();
    snapshot->add_option("SNAPSHOT", newName_, "Name of the snapshot")->required();

    CLI::App* rename = AddCommand(*filesystem, "rename", "Rename a filesystem", [this](auto& c) {
        RunFilesystemRename(c, pool_, name_, newName_);
    });
    rename->add_option("POOL", pool_, "Name of the pool")->required();
    rename->add_option("OLD", name_, "Name of the filesystem")->required();
    rename->add_option("NEW", newName_, "Its new name")->required();

    CLI::App* destroy = AddCommand(*filesystem, "destroy", "Destroy filesystems of a pool",
                                   [this](auto& c) { RunFilesystemDestroy(c, pool_, names_); });
    destroy->add_option("POOL", pool_, "Name of the pool")->required();
    destroy->add_option("NAME", names_, "Names of the filesystems")->required();
}

void CommandLine::AddBlockdevCommands() {
    CLI::App* blockdev =
        app_.add_subcommand("blockdev", "Block devices of pools")->require_subcommand(1);
    CLI::App* list = AddCommand(*blockdev, "list", "List block devices, of all pools or of one",
                                [this](auto& c) { RunBlockdevList(c, poolFilter_); });
    list->add_option("POOL", poolFilter_, "Only the block devices of this pool");
}

void CommandLine::AddUuidCommand() {
    CLI::App* uuid =
        AddCommand(app_, "uuid", "Print a Stratis UUID (32 hex digits) as a dashed GUID",
                   [this](auto& c) { RunUuid(c, name_); });
    uuid->add_option("TEXT", name_, "The UUID as the daemon writes it")->required();
}

void CommandLine::AddMetricsCommand() {
    CLI::App* metrics = AddCommand(
        app_, "metrics", "Print the configuration as Prometheus metrics (text exposition format)",
        [this](auto& c) { RunMetrics(c, textfile_); });
    metrics
        ->add_option("--textfile", textfile_,
                     "Write them to this file instead, replacing it in one step (for "
                     "node_exporter's textfile collector: a name ending in .prom)")
        ->type_name("PATH");
}

std::optional<int> CommandLine::Parse(int argc, char** argv, std::ostream& out) {
    try {
        app_.parse(argc, argv);
    } catch (const CLI::RequiredError& error) {
        // CLI11 checks for missing words before it looks at words it did not know, so
        // "poolbridge pool lsit" would only say that a subcommand is required.
        return ReportUnknownWord(error, out);
    } catch (const CLI::ExtrasError& error) {
        // With no command word given, the first word is not a command.
        if (app_.get_subcommands().empty()) {
            return ReportUnknownWord(error, out);
        }
        return ReportUsageError(error, out);
    } catch (const CLI::ParseError& error) {
        return ReportUsageError(error, out);
    }
    if (!command_) {
        if (!version_) {
            return ReportUsageError(CLI::RequiredError("A subcommand"), out);
        }
        command_ = RunVersion;
    }
    return std::nullopt;
}

int CommandLine::ReportUnknownWord(const CLI::ParseError& error, std::ostream& out) {
    std::vector<std::string> unknown = app_.remaining();
    if (unknown.empty()) {
        return ReportUsageError(error, out);
    }
    const std::string& word = unknown.front();
    std::string what = word.starts_with('-') ? "unknown option" : "unknown command";
    return ReportUsageError(
        CLI::ExtrasError(what + " \"" + word + "\"", CLI::ExitCodes::ExtrasError), out);
}

int CommandLine::ReportUsageError(const CLI::ParseError& error, std::ostream& out) {
    int status = app_.exit(error, out, std::cerr);
    return status == 0 ? 0 : ToStatus(ExitCode::Usage);
}

}  // namespace PoolbridgeCli
