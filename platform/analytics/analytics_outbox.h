// The outbox of the analytics-side services (game analytics, install
// attribution, social): every event they record becomes one record of the
// store's durable Outbox, with an id of its own, and is sent from there in
// batches to the collector endpoint of the settings:
//   POST <endpoint>   Content-Type: application/json
//   {"events": [{"id", "sdk", "type", "ts", "user_id", "data"}, ...]}
// signed, when a game's keys are set, with "X-Game-Key" and an
// "Authorization" header holding the Base64 HMAC-SHA256 of the body under
// the secret key (the secret itself never travels and is never written).
// The collector answers {"accepted": [ids]} (JSON, status 2xx); only the
// acknowledged ids leave the outbox. Anything else (no connection, an error
// status, a reset, a timeout, a body that is no such answer) leaves the batch
// where it is and the next try waits 1, 2, 4 ... up to 120 seconds of
// unscaled time. A batch acknowledged but killed before its removal is sent
// again after the relaunch; the collector knows its ids and keeps each event
// once.
//
// With no endpoint set nothing is recorded and nothing touches the network:
// no client, no thread, no store rows. One batch is under way at a time.
// Main thread only; the frame loop pumps it (a frame service).
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rf {

class HttpClient;
struct HttpResponse;

class AnalyticsOutbox {
public:
    static constexpr size_t kBatchSize = 50;
    static constexpr double kFirstRetrySeconds = 1.0;
    static constexpr double kLongestRetrySeconds = 120.0;

    // Where batches go; empty turns recording and sending off.
    static void Configure(std::string endpoint);
    static const std::string& endpoint();
    static bool enabled();
    // The keys batches are signed with (empty: unsigned).
    static void SetSigningKeys(std::string gameKey, std::string secretKey);

    // Queues one event and returns its id ("" when not kept: no endpoint).
    static std::string Record(std::string_view sdk, std::string_view type, nlohmann::json data);

    // Sends the next batch when none is under way and no retry wait runs.
    static void Pump();
    // Ends the retry wait: the next pump sends (the app going to the background).
    static void SendNow();
    // The client batches go through (default: the shared client, made on the first send).
    static void SetClient(HttpClient* client);

    struct Stats {
        size_t batchesSent = 0;
        size_t batchesFailed = 0;
        size_t eventsAcknowledged = 0;
        int failuresInARow = 0;
        std::string lastError;
        bool sending = false;
    };
    static const Stats& stats();

    // The collector's answer to a batch: true with the acknowledged ids in
    // `accepted`; false with the reason in `why` for an answer that is no
    // acknowledgement (a failed request, an error status, not JSON, another shape).
    static bool ReadAcknowledgement(const HttpResponse& r, std::set<std::string>& accepted, std::string& why);

    // Forgets the endpoint, keys, client and counters (a new launch in the
    // same process); the stored records stay.
    static void Reset();
};

}  // namespace rf
