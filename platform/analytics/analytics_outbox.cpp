/*
 * Turns recorded events into durable rows and delivers them in batches, one at a time per
 * configuration. Record writes a row and marks the outbox as worth querying; Pump, run by the
 * frame loop, reads rows, builds and signs a request and hands it to the client; the answer then
 * removes the acknowledged rows or goes through Failed, which sets the next wait. The functions
 * share one State, whose generation number ties each answer to the configuration it was sent
 * under. Configure must come before Record, which keeps nothing without an endpoint.
 */
#include "platform/analytics/analytics_outbox.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

#include "platform/analytics/install_identity.h"
#include "platform/analytics/signature.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/http/http_client.h"
#include "platform/store/outbox.h"

namespace rf {
namespace {

using nlohmann::json;

struct State {
    std::string endpoint;
    std::string gameKey, secretKey;
    HttpClient* client = nullptr;
    bool inFlight = false;
    bool mayHaveRows = false;  // false once the outbox was found empty and nothing came since
    double nextTry = 0;       // unscaled seconds since launch
    uint64_t generation = 0;  // a Reset() or Configure() makes earlier answers stale
    AnalyticsOutbox::Stats stats;
};

State& S() {
    static State s;
    return s;
}

void RegisterPumpOnce() {
    // The static's initialiser runs once per process, so repeated Configure calls add no second
    // Pump. Reset leaves it registered; the empty endpoint then makes Pump return at once.
    static const bool once = (Engine::RegisterFrameService({&AnalyticsOutbox::Pump}), true);
    (void)once;
}

void Failed(const std::string& why) {
    State& s = S();
    AnalyticsOutbox::Stats& st = s.stats;
    ++st.batchesFailed;
    ++st.failuresInARow;
    st.lastError = why;
    // The count was raised above, so the first failure waits 1 * 2^0 = 1 second, the fourth 8, the
    // seventh 64; the eighth would give 128 and is cut to 120.
    const double wait = std::min(AnalyticsOutbox::kLongestRetrySeconds,
                                 AnalyticsOutbox::kFirstRetrySeconds * std::pow(2.0, st.failuresInARow - 1));
    s.nextTry = Time::realtimeSinceStartup() + wait;
    // One line when a run of failures starts; the rest are counted.
    if (st.failuresInARow == 1)
        Log::Warning("Analytics batch not delivered (" + why + "); kept and retried with a growing wait");
}

}  // namespace

bool AnalyticsOutbox::ReadAcknowledgement(const HttpResponse& r, std::set<std::string>& accepted, std::string& why) {
    if (!r.ok()) {
        why = r.errorText;
        return false;
    }
    if (r.status < 200 || r.status >= 300) {
        why = "status " + std::to_string(r.status);
        return false;
    }
    // A prefix test, so "application/json; charset=utf-8" passes too.
    if (r.contentType.rfind("application/json", 0) != 0) {
        why = "the answer is " + (r.contentType.empty() ? std::string("untyped") : r.contentType) + ", not JSON";
        return false;
    }
    // With exceptions off, a malformed body parses to a discarded value, which is no object and so
    // fails the next test.
    const json body = json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body.contains("accepted") || !body["accepted"].is_array()) {
        why = "the answer is not an acknowledgement";
        return false;
    }
    for (const json& id : body["accepted"])
        if (id.is_string()) accepted.insert(id.get<std::string>());
    return true;
}

void AnalyticsOutbox::Configure(std::string endpoint) {
    State& s = S();
    s.endpoint = std::move(endpoint);
    ++s.generation;
    // The answer to a batch sent before this call is now stale and returns without clearing the
    // flag, so without this line sending would stop.
    s.inFlight = false;
    s.mayHaveRows = true;  // records of an earlier run may wait
    s.nextTry = 0;
    s.stats.failuresInARow = 0;
    if (!s.endpoint.empty()) RegisterPumpOnce();
}

const std::string& AnalyticsOutbox::endpoint() { return S().endpoint; }

bool AnalyticsOutbox::enabled() { return !S().endpoint.empty(); }

void AnalyticsOutbox::SetSigningKeys(std::string gameKey, std::string secretKey) {
    S().gameKey = std::move(gameKey);
    S().secretKey = std::move(secretKey);
}

std::string AnalyticsOutbox::Record(std::string_view sdk, std::string_view type, json data) {
    // Checked first, so with no endpoint no user id is made in the store either.
    if (!enabled()) return {};
    json event = {{"id", InstallIdentity::NewUuid()},
                  {"sdk", sdk},
                  {"type", type},
                  {"ts", static_cast<long long>(std::time(nullptr))},
                  {"user_id", InstallIdentity::UserId()},
                  {"data", std::move(data)}};
    const std::string id = event["id"].get<std::string>();
    // An empty id also means that the store did not take the row.
    if (!Outbox::Add(id, event.dump())) return {};
    S().mayHaveRows = true;
    return id;
}

void AnalyticsOutbox::Pump() {
    State& s = S();
    // Nothing to do costs nothing: no query while the outbox is known empty.
    if (s.endpoint.empty() || s.inFlight || !s.mayHaveRows) return;
    if (Time::realtimeSinceStartup() < s.nextTry) return;
    std::vector<Outbox::Row> rows = Outbox::Oldest(kBatchSize);
    if (rows.empty()) {
        s.mayHaveRows = false;
        return;
    }

    json batch = {{"events", json::array()}};
    std::vector<std::string> ids;
    for (Outbox::Row& row : rows) {
        json event = json::parse(row.body, nullptr, false);
        if (event.is_discarded()) {  // cannot be sent: drop it rather than block the queue
            Outbox::Remove({row.id});
            continue;
        }
        ids.push_back(row.id);
        batch["events"].push_back(std::move(event));
    }
    if (ids.empty()) return;
    HttpRequest request;
    request.method = "POST";
    request.url = s.endpoint;
    request.body = batch.dump();
    request.headers.emplace_back("Content-Type", "application/json");
    if (!s.gameKey.empty()) request.headers.emplace_back("X-Game-Key", s.gameKey);
    // Signs the exact string that is sent, so the body must not change after this.
    if (!s.secretKey.empty()) request.headers.emplace_back("Authorization", SignBody(s.secretKey, request.body));

    HttpClient& client = s.client ? *s.client : HttpClient::Shared();
    // Set before Send, so that an answer delivered from inside that call would still find the flag
    // to clear.
    s.inFlight = true;
    s.stats.sending = true;
    const uint64_t generation = s.generation;
    client.Send(std::move(request), [generation, ids = std::move(ids)](const HttpResponse& r) {
        State& s = S();
        // Leaves inFlight alone, since by now it may belong to a newer batch.
        if (generation != s.generation) return;  // configured anew meanwhile
        s.inFlight = false;
        s.stats.sending = false;
        std::set<std::string> accepted;
        std::string why;
        if (!ReadAcknowledgement(r, accepted, why)) return Failed(why);
        std::vector<std::string> done;
        for (const std::string& id : ids)
            if (accepted.count(id)) done.push_back(id);
        // Comes before the shortfall check: if 48 of 50 ids come back, those 48 leave and the
        // other 2 stay for the try after the wait.
        Outbox::Remove(done);
        ++s.stats.batchesSent;
        s.stats.eventsAcknowledged += done.size();
        if (done.size() < ids.size()) return Failed("the collector acknowledged " + std::to_string(done.size()) +
                                                   " of " + std::to_string(ids.size()) + " events");
        if (s.stats.failuresInARow > 0) Log::Info("Analytics batches are delivered again");
        s.stats.failuresInARow = 0;
        s.nextTry = 0;
    });
}

void AnalyticsOutbox::SendNow() { S().nextTry = 0; }

void AnalyticsOutbox::SetClient(HttpClient* client) { S().client = client; }

const AnalyticsOutbox::Stats& AnalyticsOutbox::stats() { return S().stats; }

void AnalyticsOutbox::Reset() {
    State& s = S();
    // The number must keep rising across the wipe. Were it to restart at 0, the next Configure
    // would make it 1 again and a late answer to a batch sent under the old 1 would pass as
    // current.
    const uint64_t generation = s.generation + 1;
    s = State{};
    s.generation = generation;
}

}  // namespace rf
