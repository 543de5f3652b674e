// A launch of the first scene's publisher facade against the stand-in
// service, for the remote-variable tests: the stand-in on a free port, a
// fresh store (whose folder holds the cohort files) and content folder, the
// engine headless, settings that point the cohort fetch at the stand-in and
// list a rider tuning variable, and a client with short timeouts. Launch()
// builds the facade as the first scene does; Relaunch() ends the run and
// starts the next one on the same store, as a player's next launch would.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/http/http_client.h"
#include "scenes/publisher_objects.h"
#include "sdk/dudadur_cohort.h"
#include "sdk/vuvavev_azi.h"
#include "tests/hud/level_fixture.h"
#include "tools/standin/standin.h"

namespace rf::test {

// 2026-06-01T12:00:00+00:00, the moment the tests' clock holds.
inline constexpr long long kNow = 1780315200;

inline nlohmann::json Cohort(const std::string& id, const std::string& param, const std::string& value,
                             const std::string& endTs = "2099-01-01T00:00:00+00:00") {
    return {{"id", id},       {"name", "cohort " + id},  {"param_name", param}, {"param_value", value},
            {"startTs", "2026-01-01T00:00:00+00:00"}, {"endTs", endTs}, {"app_id", "rodeoflip"}};
}

class CohortWorld {
public:
    CohortWorld() {
        server.Start();
        world.Load("Start");
        DudadurCohort::heldUnixTime = kNow;
        DudadurCohort::SetClient(&client);
        WriteSettings(Settings());
    }
    ~CohortWorld() {
        Stop();
        DudadurCohort::SetClient(nullptr);
        DudadurCohort::heldUnixTime.reset();
    }

    // Ads off, the stand-in as the publisher's service, the rider's spin rate
    // as a tunable variable, diagnostic lines on; `extra` adds or replaces fields.
    nlohmann::json Settings(const nlohmann::json& extra = nlohmann::json::object()) const {
        nlohmann::json s = {{"EnableAds", false},
                            {"Debug", true},
                            {"PublisherServiceUrl", server.baseUrl()},
                            {"dudadurVariables",
                             {{{"varName", "torquePower"},
                               {"varType", "float"},
                               {"varValue", "720"},
                               {"varScriptName", "PlayerController"}}}}};
        s.update(extra);
        return s;
    }
    void WriteSettings(const nlohmann::json& settings) { world.content.Write("DudadurSettings.json", settings.dump(2)); }

    VuvavevAzi* Launch() {
        facade = BuildPublisherFacade();
        return facade;
    }
    void Stop() {
        while (SceneObject* o = Engine::Current().FindObject("VuvavevAzi")) {
            Destroy(o);
            Engine::Current().FlushDestroys();
        }
        while (SceneObject* o = Engine::Current().FindObject("AdNetwork")) {
            Destroy(o);
            Engine::Current().FlushDestroys();
        }
        VuvavevAzi::ResetForNewRun();
        Time::SetTimeScale(1);
        facade = nullptr;
    }
    VuvavevAzi* Relaunch() {
        Stop();
        return Launch();
    }

    // Frames until the fetch of this launch has been answered (or failed).
    bool WaitForFetch(int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (DudadurCohort::fetchesAnswered() > 0) return true;
            if (client.pending() > 0) client.WaitForCompletion(std::chrono::milliseconds(20));
            world.runner.RunFrame();
        }
        return DudadurCohort::fetchesAnswered() > 0;
    }

    std::filesystem::path File(const char* name) const { return world.store.Path() / name; }
    std::string Read(const char* name) const {
        std::ifstream in(File(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void StoreCohorts(const nlohmann::json& list) const {
        std::ofstream(File(DudadurPaths::pathDudadurVariablesCohort), std::ios::binary)
            << nlohmann::json{{"data", list}}.dump();
    }
    // The "data" list of the stored cohort file.
    nlohmann::json StoredCohorts() const {
        return nlohmann::json::parse(Read(DudadurPaths::pathDudadurVariablesCohort))["data"];
    }

    standin::StandIn server;
    LevelWorld world;
    HttpClient client{[] {
        HttpClientOptions o;
        o.connectTimeout = std::chrono::milliseconds(2000);
        o.totalTimeout = std::chrono::milliseconds(700);
        o.maxResponseBytes = 64 * 1024;
        return o;
    }()};
    VuvavevAzi* facade = nullptr;
};

}  // namespace rf::test
