// The REST client against the stand-in service started in-process: answers
// reach their callbacks on the main thread inside a frame, default headers
// travel with every request, and every way a request can fail is a clear
// error to its caller while the frame loop runs on.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/http/http_client.h"
#include "tests/support/pump.h"
#include "tools/standin/standin.h"

namespace rf {
namespace {

using standin::Fault;

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    // One request through `client`, frames pumped until its answer arrives.
    HttpResponse Answer(HttpClient& client, HttpRequest request) {
        std::optional<HttpResponse> got;
        client.Send(std::move(request), [&](const HttpResponse& r) { got = r; });
        EXPECT_TRUE(test::PumpUntil(runner, client, [&] { return got.has_value(); })) << "no answer";
        return got.value_or(HttpResponse{});
    }
    HttpRequest Get(const std::string& path) { return {"GET", server.baseUrl() + path, {}, {}}; }

    standin::StandIn server;
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(HttpClientTest, AnswersArriveOnTheMainThreadInsideAFrameWithTheDefaultHeaders) {
    HttpClient client;
    client.SetDefaultHeader("x-device-id", "app.test:1234");
    client.SetDefaultHeader("Authorization", "Basic old");
    client.SetDefaultHeader("authorization", "Basic dGVzdA==");  // same name: replaces
    const std::thread::id mainThread = std::this_thread::get_id();

    std::optional<HttpResponse> echo;
    std::thread::id calledOn;
    uint64_t calledInFrame = 0;
    client.Get(server.baseUrl() + "/standin/echo", [&](const HttpResponse& r) {
        echo = r;
        calledOn = std::this_thread::get_id();
        calledInFrame = Time::frameCount();
    });
    // The answer waits for a frame even when it is already there.
    client.WaitForCompletion(std::chrono::seconds(5));
    EXPECT_FALSE(echo.has_value());
    ASSERT_TRUE(test::PumpUntil(runner, client, [&] { return echo.has_value(); }));
    EXPECT_EQ(calledOn, mainThread);
    EXPECT_EQ(calledInFrame, Time::frameCount());
    ASSERT_TRUE(echo->ok()) << echo->errorText;
    EXPECT_EQ(echo->status, 200);
    EXPECT_EQ(echo->contentType, "application/json");
    const auto headers = nlohmann::json::parse(echo->body)["headers"];
    EXPECT_EQ(headers.value("x-device-id", ""), "app.test:1234");
    EXPECT_EQ(headers.value("Authorization", ""), "Basic dGVzdA==");
    EXPECT_EQ(client.pending(), 0u);

    // A POST with its body; the request's own header wins over a default one.
    HttpRequest post{"POST", server.baseUrl() + "/v1/track", {{"Content-Type", "application/json"}},
                     R"({"session_id": "s", "start": "level_0001"})"};
    const HttpResponse posted = Answer(client, post);
    ASSERT_TRUE(posted.ok()) << posted.errorText;
    ASSERT_EQ(server.Tracks().size(), 1u);
    EXPECT_EQ(server.Tracks()[0]["start"], "level_0001");

    client.RemoveDefaultHeader("X-DEVICE-ID");
    const auto after = nlohmann::json::parse(Answer(client, Get("/standin/echo")).body)["headers"];
    EXPECT_FALSE(after.contains("x-device-id"));
}

TEST_F(HttpClientTest, EveryFailureIsAnErrorToItsCaller) {
    HttpClientOptions options;
    options.connectTimeout = std::chrono::milliseconds(2000);
    options.totalTimeout = std::chrono::milliseconds(700);
    options.maxResponseBytes = 64 * 1024;
    HttpClient client(options);

    // A port nothing listens on.
    standin::StandIn gone;
    ASSERT_TRUE(gone.Start());
    const std::string closed = gone.baseUrl();
    gone.Stop();

    struct Case {
        const char* what;
        Fault fault;
        HttpRequest request;
        HttpError error;
        long status;  // -1: either
    };
    const std::string base = server.baseUrl();
    const Case cases[] = {
        {"nothing listening", Fault::None, {"GET", closed + "/v1/abtests/app", {}, {}}, HttpError::Connect, 0},
        {"not http", Fault::None, {"GET", "ftp://127.0.0.1/file", {}, {}}, HttpError::BadRequest, 0},
        {"malformed", Fault::None, {"GET", "http://[::1", {}, {}}, HttpError::BadRequest, 0},
        {"unknown method", Fault::None, {"DELETE", base + "/v1/track", {}, {}}, HttpError::BadRequest, 0},
        {"TLS to a plain server", Fault::None, {"GET", "https://127.0.0.1:" + std::to_string(server.port()) + "/", {}, {}},
         HttpError::Tls, 0},
        {"500", Fault::Status500, {"GET", base + "/v1/abtests/app", {}, {}}, HttpError::Status, 500},
        {"reset", Fault::Reset, {"GET", base + "/v1/abtests/app", {}, {}}, HttpError::Network, -1},  // headers may come first
        {"stall", Fault::Stall, {"GET", base + "/v1/abtests/app", {}, {}}, HttpError::Timeout, 0},
        {"trickle", Fault::Trickle, {"GET", base + "/v1/abtests/app", {}, {}}, HttpError::Timeout, 200},
        {"huge body", Fault::Huge, {"GET", base + "/v1/abtests/app", {}, {}}, HttpError::TooLarge, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetFault(c.fault, c.fault == Fault::None ? 0 : 1);
        const HttpResponse r = Answer(client, c.request);
        EXPECT_EQ(r.error, c.error) << r.errorText;
        EXPECT_FALSE(r.ok());
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status);
        }
        EXPECT_FALSE(r.errorText.empty());
        EXPECT_NE(r.errorText.find(c.request.method + " "), std::string::npos) << r.errorText;
    }
    // Garbage and a wrong content type are answers; judging them is the caller's work.
    server.SetFault(Fault::Garbage, 1);
    const HttpResponse garbage = Answer(client, Get("/v1/abtests/app"));
    EXPECT_TRUE(garbage.ok());
    EXPECT_TRUE(nlohmann::json::parse(garbage.body, nullptr, false).is_discarded());
    server.SetFault(Fault::ContentType, 1);
    EXPECT_EQ(Answer(client, Get("/v1/abtests/app")).contentType.rfind("text/html", 0), 0u);
    // And the client works on after all of it.
    const HttpResponse fine = Answer(client, Get("/v1/abtests/app"));
    ASSERT_TRUE(fine.ok()) << fine.errorText;
    EXPECT_TRUE(nlohmann::json::parse(fine.body).is_array());
}

TEST_F(HttpClientTest, AClientEndedWithRequestsUnderWayCallsNothingBack) {
    bool called = false;
    {
        HttpClient client;
        server.SetFault(Fault::Stall, 1);
        client.Get(server.baseUrl() + "/v1/abtests/app", [&](const HttpResponse&) { called = true; });
        client.Get(server.baseUrl() + "/v1/abtests/app", [&](const HttpResponse&) { called = true; });
        EXPECT_EQ(client.pending(), 2u);
    }
    runner.RunFrames(3);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace rf
