// The stand-in service on its own: the collector's acknowledgement and its
// memory of ids, the signature check, the fixed cohort and cross-promotion
// bodies, the fault switch over HTTP, and the record file.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/analytics/signature.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/http/http_client.h"
#include "tests/support/pump.h"
#include "tests/support/temp_dir.h"
#include "tools/standin/standin.h"

namespace rf {
namespace {

using nlohmann::json;

class StandInTest : public ::testing::Test {
protected:
    // If no answer comes before the pump gives up, the expectation fails and an empty response is
    // returned, so the caller's own checks still run.
    HttpResponse Send(HttpRequest request) {
        std::optional<HttpResponse> got;
        client.Send(std::move(request), [&](const HttpResponse& r) { got = r; });
        EXPECT_TRUE(test::PumpUntil(runner, client, [&] { return got.has_value(); }));
        return got.value_or(HttpResponse{});
    }
    // An empty signature leaves the header out altogether, which is how the unsigned case is made.
    HttpRequest Batch(const std::string& base, const json& events, const std::string& signature) {
        HttpRequest r{"POST", base + "/v1/collect", {{"Content-Type", "application/json"}}, json{{"events", events}}.dump()};
        if (!signature.empty()) r.headers.emplace_back("Authorization", signature);
        return r;
    }

    test::TempDir dir;
    Engine engine;
    // The runner is built from the engine, so the engine has to stay declared above it: members
    // are constructed in this order and destroyed in reverse.
    HeadlessRunner runner{engine};
    HttpClient client;
};

TEST_F(StandInTest, TheCollectorAcknowledgesAndKeepsEachIdOnce) {
    // Port 0 asks the system for a free port, so the address is known only after Start. The last
    // field is the key that the signatures below must use.
    standin::StandIn server({"127.0.0.1", 0, (dir / "record.jsonl").string(), "secret"});
    ASSERT_TRUE(server.Start());
    const json events = {{{"id", "e1"}, {"sdk", "analytics"}, {"type", "design"}, {"data", {{"event_id", "a"}}}},
                         {{"id", "e2"}, {"sdk", "social"}, {"type", "init"}, {"data", json::object()}}};
    HttpRequest batch = Batch(server.baseUrl(), events, "");
    // The signature covers the exact bytes sent, so it is taken from the finished body and not
    // from the events.
    batch.headers.emplace_back("Authorization", SignBody("secret", batch.body));
    // The first round stores e1 and e2. The second finds both ids known: it still acknowledges
    // them, but adds two duplicates and no event.
    for (int round = 0; round < 2; ++round) {
        const HttpResponse r = Send(batch);
        ASSERT_TRUE(r.ok()) << r.errorText;
        EXPECT_EQ(json::parse(r.body), (json{{"accepted", {"e1", "e2"}}})) << "a resend is acknowledged again";
    }
    EXPECT_EQ(server.Events().size(), 2u);
    EXPECT_EQ(server.duplicates(), 2u);

    struct Refused {
        const char* what;
        HttpRequest request;
        long status;
    };
    const Refused refused[] = {
        {"unsigned", Batch(server.baseUrl(), events, ""), 401},
        {"signed with another key", Batch(server.baseUrl(), events, SignBody("other", "x")), 401},
    };
    for (const Refused& c : refused) EXPECT_EQ(Send(c.request).status, c.status) << c.what;
    // Signed with the right key, so the request gets past the signature check and the broken JSON
    // is what refuses it: 400, not 401.
    HttpRequest notJson{"POST", server.baseUrl() + "/v1/collect", {}, "[1, 2"};
    notJson.headers.emplace_back("Authorization", SignBody("secret", notJson.body));
    EXPECT_EQ(Send(notJson).status, 400);
    server.Stop();

    // The record: a line per event and per resent id, numbered.
    std::ifstream in(dir / "record.jsonl");
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    // Two events plus two resent ids make four. The three refused requests leave no line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["kind"], "event");
    EXPECT_EQ(lines[0]["id"], "e1");
    EXPECT_EQ(lines[1]["sdk"], "social");
    // The time differs from run to run, so it is copied from the line itself. The comparison still
    // proves that the line has no members beyond these four.
    EXPECT_EQ(lines[2], (json{{"line", 3}, {"at", lines[2]["at"]}, {"kind", "duplicate"}, {"id", "e1"}}));
}

TEST_F(StandInTest, FixedBodiesForTheCohortsAndTheCrossPromotionAndAFaultSwitch) {
    standin::StandIn server;
    ASSERT_TRUE(server.Start());
    const std::string base = server.baseUrl();
    const json cohorts = json::parse(Send({"GET", base + "/v1/abtests/app.rodeoflip.game?active_only=1", {}, {}}).body);
    ASSERT_TRUE(cohorts.is_array());
    ASSERT_FALSE(cohorts.empty());
    for (const char* member : {"id", "name", "param_name", "param_value", "startTs", "endTs", "app_id"})
        EXPECT_TRUE(cohorts[0][member].is_string()) << member;
    const std::string promo = Send({"GET", base + "/v1/crosspromo/app.rodeoflip.game/12345", {}, {}}).body;
    const json list = json::parse(promo);
    ASSERT_EQ(list["data"].size(), 2u);
    // Each video URL sits between other members of its object.
    EXPECT_NE(promo.find(",\"video_url\":\"" + base + "/v1/videos/"), std::string::npos) << promo;
    const HttpResponse video = Send({"GET", list["data"][0]["video_url"].get<std::string>(), {}, {}});
    EXPECT_EQ(video.contentType, "video/mp4");
    EXPECT_FALSE(video.body.empty());

    // Switched over HTTP, for two requests, and then off by itself.
    const HttpResponse set = Send({"POST", base + "/standin/fault", {}, R"({"mode": "500", "count": 2})"});
    EXPECT_EQ(json::parse(set.body)["mode"], "500");
    // The switching request does not use up the count, and neither does reading the fault here:
    // two failures still follow.
    EXPECT_EQ(server.fault(), standin::Fault::Status500);
    EXPECT_EQ(Send({"GET", base + "/v1/abtests/app", {}, {}}).status, 500);
    EXPECT_EQ(Send({"GET", base + "/v1/abtests/app", {}, {}}).status, 500);
    EXPECT_EQ(Send({"GET", base + "/v1/abtests/app", {}, {}}).status, 200);
    EXPECT_EQ(server.fault(), standin::Fault::None);
    EXPECT_EQ(Send({"POST", base + "/standin/fault", {}, R"({"mode": "sometimes"})"}).status, 400);
    for (standin::Fault f : standin::SingleFaults())
        EXPECT_EQ(standin::ParseFault(standin::FaultName(f)), f);
    EXPECT_EQ(standin::ParseFault("all"), standin::Fault::All);
    // A name has to match as a whole; a known one with a letter added gives no value.
    EXPECT_FALSE(standin::ParseFault("500s"));

    // A port in use is refused with a reason.
    standin::StandIn twin({"127.0.0.1", server.port(), "", ""});
    std::string error;
    EXPECT_FALSE(twin.Start(&error));
    EXPECT_NE(error.find(std::to_string(server.port())), std::string::npos) << error;
}

}  // namespace
}  // namespace rf
