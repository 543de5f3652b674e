#include "app/standin_command.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace rf::app {
namespace {

// Replaces this process with the stand-in's executable beside this one;
// returns only when it cannot be started.
int HandOver(const std::vector<std::string>& args) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string exe = (self.parent_path() / kStandInExecutable).string();
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(exe.c_str(), argv.data());
    std::fprintf(stderr, "stand-in: %s cannot be started: %s\n", exe.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

std::function<int()> AddStandInCommand(CLI::App& app) {
    CLI::App* cmd = app.add_subcommand("standin", std::string(kStandInAbout) + " (its options: rodeoflip standin --help)");
    // Every argument after the sub-command, --help included, is the stand-in's.
    cmd->set_help_flag();
    cmd->allow_extras();
    cmd->prefix_command();
    return [cmd] { return cmd->parsed() ? HandOver(cmd->remaining()) : -1; };
}

}  // namespace rf::app
