// rodeoflip-standin: the publisher's stand-in web service on this machine,
// an executable of its own so that the game does not link the HTTP server
// library and its TLS and compression libraries; `rodeoflip standin` hands
// over to it (app/standin_command.h).
#include <CLI/CLI.hpp>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/standin_command.h"
#include "tools/standin/standin.h"

namespace rf::app {
namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

struct StandInOptions {
    int port = 8765;
    std::string record;
    std::string fault = "none";
    int faultCount = -1;
    std::string settingsFile;
    std::string cohortsFile;
};

// The secret the game signs with, read from its settings file (never from
// the command line, where it would show in the process list and history).
bool ReadSecret(const std::string& file, std::string& secret) {
    std::ifstream in(file);
    const nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
    if (!settings.is_object()) return false;
    for (const char* key : {"AnalyticsAndroidSecretKey", "AnalyticsIosSecretKey"}) {
        if (settings.contains(key) && settings[key].is_string() && !settings[key].get<std::string>().empty()) {
            secret = settings[key].get<std::string>();
            return true;
        }
    }
    return false;
}

int RunStandIn(const StandInOptions& o) {
    const std::optional<standin::Fault> fault = standin::ParseFault(o.fault);
    if (!fault) {
        std::fprintf(stderr, "unknown fault mode \"%s\"\n", o.fault.c_str());
        return 2;
    }
    std::string secret;
    if (!o.settingsFile.empty() && !ReadSecret(o.settingsFile, secret)) {
        std::fprintf(stderr, "stand-in: \"%s\" holds no analytics secret key\n", o.settingsFile.c_str());
        return 2;
    }
    standin::StandIn server({"127.0.0.1", o.port, o.record, secret});
    if (!o.cohortsFile.empty()) {
        std::ifstream in(o.cohortsFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "stand-in: \"%s\" cannot be read\n", o.cohortsFile.c_str());
            return 2;
        }
        server.SetCohorts(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "stand-in: %s\n", error.c_str());
        return 1;
    }
    if (*fault != standin::Fault::None) server.SetFault(*fault, o.faultCount);
    std::printf("stand-in service on %s (collector %s/v1/collect, tracking %s/v1/track); Ctrl-C ends it\n",
                server.baseUrl().c_str(), server.baseUrl().c_str(), server.baseUrl().c_str());
    std::fflush(stdout);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // The server runs on its own threads; this one only waits for the end.
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    std::printf("stand-in: %zu events recorded, %zu resent ids, %zu faults served\n", server.Events().size(),
                server.duplicates(), server.faultsServed());
    return 0;
}

}  // namespace
}  // namespace rf::app

int main(int argc, char** argv) {
    rf::app::StandInOptions options;
    CLI::App app{rf::app::kStandInAbout, "rodeoflip standin"};
    app.add_option("--port", options.port, "Port to listen on (0: any free one)")->check(CLI::Range(0, 65535));
    app.add_option("--record", options.record, "Append what arrives to this file, one JSON line each");
    app.add_option("--fault", options.fault,
                   "Fault mode: none, 500, reset, stall, trickle, huge, garbage, content-type or all");
    app.add_option("--fault-count", options.faultCount, "Requests the fault lasts for (-1: until the end)");
    app.add_option("--check-signatures", options.settingsFile,
                   "Check each analytics batch's signature with the secret key of this settings file "
                   "(e.g. content/DudadurSettings.json)");
    app.add_option("--cohorts", options.cohortsFile,
                   "Answer the A/B cohort request with this file's text instead of the sample cohorts");
    CLI11_PARSE(app, argc, argv);
    return rf::app::RunStandIn(options);
}
