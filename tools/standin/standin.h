// A local stand-in for the publisher's web service, for tests, benchmarks and
// developers (`rodeoflip standin`). It serves, on 127.0.0.1:
//   POST /v1/collect     the game-analytics collector: a batch
//                        {"events": [{"id", "sdk", "type", "ts", "data"}, ...]}
//                        is answered {"accepted": [ids]}; each event id is
//                        recorded once, a resent id is acknowledged again and
//                        recorded as a duplicate. With a secret key set, the
//                        batch's "Authorization" signature must match (401 if not).
//   POST /v1/track       the publisher's tracking endpoint: records the posted map
//   GET  /v1/abtests/<bundle id>          a fixed sample list of A/B cohorts, or the
//                                        body given with SetCohorts (--cohorts FILE)
//   GET  /v1/crosspromo/<bundle id>/<store id>   a fixed cross-promotion list;
//                        whether its "Authorization" is well formed is recorded
//   GET  /v1/videos/<name>                a short sample film made by code
//                        (tools/standin/sample_film.h), 404 for another name
//   POST /standin/fault  {"mode": "500", "count": 3}: switches the fault mode
//   GET  /standin/record the events recorded so far
//   GET  /standin/echo   the request's headers, as JSON (never faulted)
//
// The fault mode answers the service's requests badly, one fault a request,
// for `count` requests (-1: until switched off): "500" (an error status),
// "reset" (the connection is reset), "stall" (no answer until the client gives
// up), "trickle" (the answer a byte at a time), "huge" (a 64 MB body),
// "garbage" (bytes that are no JSON), "content-type" (text/html), or "all"
// (each of them in turn). A 500, a reset and a stall record nothing; the other
// faults record what arrived and then answer badly, so the client's resend is
// what a real server would see after a lost answer.
//
// The record (a file of JSON lines, when given) has one line per recorded
// event, duplicate, tracking post and fault served.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace rf::standin {

enum class Fault { None, Status500, Reset, Stall, Trickle, Huge, Garbage, ContentType, All };

const char* FaultName(Fault fault);
// "none", "500", "reset", "stall", "trickle", "huge", "garbage", "content-type", "all".
std::optional<Fault> ParseFault(std::string_view text);
// Every single fault, in the order "all" serves them.
const std::vector<Fault>& SingleFaults();

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;            // 0: any free port
    std::string recordFile;  // JSON lines; empty: in memory only
    std::string secretKey;   // checks the collector's signatures when set
};

class StandIn {
public:
    explicit StandIn(Options options = {});
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Binds and serves on a thread of its own; false (with `error`) when the
    // port cannot be bound or the record file cannot be opened.
    bool Start(std::string* error = nullptr);
    void Stop();
    int port() const { return port_; }
    std::string baseUrl() const;

    // Faults for the next `count` requests (-1: until switched off).
    void SetFault(Fault fault, int count = -1);
    Fault fault() const;

    // The body the cohort request is answered with from now on (any text:
    // a test may serve a malformed one on purpose).
    void SetCohorts(std::string body);
    // The cohort requests that arrived, each with its "Authorization" and
    // "x-device-id" headers, in arrival order.
    std::vector<nlohmann::json> CohortRequests() const;

    // What arrived, in arrival order: unique collector events, tracking posts.
    std::vector<nlohmann::json> Events() const;
    std::vector<nlohmann::json> Tracks() const;
    size_t duplicates() const;
    size_t faultsServed() const;
    size_t requests() const;
    // Each cross-promotion request's "Authorization", in arrival order:
    // "valid", "missing" or "malformed" (the header itself is never kept).
    std::vector<std::string> CrosspromoAuthorizations() const;

private:
    struct Plan {
        Fault fault = Fault::None;
        bool recordFirst = false;
    };
    Plan NextPlan(const std::string& path);
    void Write(nlohmann::json line);  // appends to the record (mutex_ held)
    void Serve(const httplib::Request& req, httplib::Response& res, Plan plan, nlohmann::json ack);
    void Collect(const httplib::Request& req, httplib::Response& res);
    void Track(const httplib::Request& req, httplib::Response& res);
    void Fixed(const httplib::Request& req, httplib::Response& res, std::string body, std::string type);
    // Holds the calling handler until the service stops or `seconds` pass.
    void Hold(double seconds);

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    Fault fault_ = Fault::None;
    int faultCount_ = 0;
    size_t cycle_ = 0;
    std::set<std::string> seen_;
    std::vector<nlohmann::json> events_, tracks_, cohortRequests_;
    std::vector<std::string> crosspromoAuthorizations_;
    std::string cohorts_;
    size_t duplicates_ = 0, faultsServed_ = 0, requests_ = 0;
    uint64_t lineNumber_ = 0;
    std::FILE* record_ = nullptr;
};

}  // namespace rf::standin
