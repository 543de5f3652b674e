// A first-scene world for the analytics tests: the stand-in service started
// in-process on a free port, a fresh store and content folder, the engine
// headless, settings that point the analytics services at the stand-in, and
// the publisher facade made as the first scene makes it.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/analytics/analytics_outbox.h"
#include "platform/http/http_client.h"
#include "platform/ui/widgets.h"
#include "sdk/vuvavev_azi.h"
#include "tests/hud/level_fixture.h"
#include "tests/support/pump.h"
#include "tools/standin/standin.h"

namespace rf::test {

inline constexpr const char* kGameKey = "5c6b3a2d1e0f4a9b8c7d6e5f4a3b2c1d";
inline constexpr const char* kSecretKey = "f00dfeedc0ffee00badc0de5eedbeef0a1b2c3d4";
inline constexpr const char* kAttributionKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

inline HttpClientOptions QuickClient() {
    HttpClientOptions o;
    o.connectTimeout = std::chrono::milliseconds(2000);
    o.totalTimeout = std::chrono::milliseconds(700);
    o.maxResponseBytes = 64 * 1024;
    return o;
}

class AnalyticsWorld {
public:
    AnalyticsWorld() : server(standin::Options{"127.0.0.1", 0, "", kSecretKey}) {
        server.Start();
        world.Load("Start");
    }

    // Settings with the analytics keys and the stand-in's endpoints, ads off;
    // `extra` adds or replaces fields.
    nlohmann::json Settings(const nlohmann::json& extra = nlohmann::json::object()) const {
        nlohmann::json s = {{"EnableAds", false},
                            {"AnalyticsAndroidGameKey", kGameKey},
                            {"AnalyticsAndroidSecretKey", kSecretKey},
                            {"AttributionKey", kAttributionKey},
                            {"DudadurApiKey", "publisher-api-key-1"},
                            {"AnalyticsCollectorUrl", server.baseUrl() + "/v1/collect"},
                            {"AnalyticsUrl", server.baseUrl() + "/v1/track"}};
        s.update(extra);
        return s;
    }
    void WriteSettings(const nlohmann::json& settings) { world.content.Write("DudadurSettings.json", settings.dump(2)); }

    VuvavevAzi* CreateFacade() {
        world.engine.BeginBuild();
        SceneObject* o = CreateObject("VuvavevAzi");
        CreateObject("Overlay", &o->transform())->AddComponent<Canvas>();
        VuvavevAzi* facade = o->AddComponent<VuvavevAzi>();
        world.engine.EndBuild();
        AnalyticsOutbox::SetClient(&client);
        return facade;
    }

    // Frames until `done`, waiting on whichever client has requests under way.
    bool Pump(const std::function<bool()>& done, int maxFrames = 5000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (client.pending() > 0) client.WaitForCompletion(std::chrono::milliseconds(20));
            else if (HttpClient::SharedExists() && HttpClient::Shared().pending() > 0)
                HttpClient::Shared().WaitForCompletion(std::chrono::milliseconds(20));
            world.runner.RunFrame();
            if (done()) return true;
        }
        return false;
    }

    standin::StandIn server;
    LevelWorld world;
    HttpClient client{QuickClient()};
};

}  // namespace rf::test
