// SPDX-License-Identifier: MIT
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "OutputOptions.h"

namespace PoolbridgeCli {

// The command line: subcommands, their arguments and the output options every command takes.
// Parsing picks the command to run.
class CommandLine {
  public:
    CommandLine();

    // Parses the arguments. Returns an exit status when the process should end at once: after
    // --help (0), whose text goes to `out`, or a usage error (2), whose message CLI11 has printed
    // on standard error.
    std::optional<int> Parse(int argc, char** argv, std::ostream& out);

    const OutputOptions& Output() const { return output_; }
    // --timeout as given, in seconds.
    const std::optional<std::string>& Timeout() const { return timeout_; }
    void Run(CommandContext& context) const { command_(context); }

  private:
    // Prints the parser's message and gives the exit status for it.
    int ReportUsageError(const CLI::ParseError& error, std::ostream& out);
    // Names the first word the parser did not know, when there is one.
    int ReportUnknownWord(const CLI::ParseError& error, std::ostream& out);
    CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description,
                         std::function<void(CommandContext&)> command);
    void AddOutputOptions(CLI::App& app);
    void AddDaemonCommands();
    void AddPoolCommands();
    void AddFilesystemCommands();
    void AddBlockdevCommands();
    void AddUuidCommand();
    void AddMetricsCommand();

    CLI::App app_;
    OutputOptions output_;
    std::function<void(CommandContext&)> command_;
    bool version_ = false;
    std::optional<std::string> timeout_;
    std::optional<std::string> textfile_;

    std::string pool_;
    std::string name_;
    std::string newName_;
    std::vector<std::string> names_;
    std::vector<std::string> devices_;
    std::optional<std::string> poolFilter_;
};

}  // namespace PoolbridgeCli
