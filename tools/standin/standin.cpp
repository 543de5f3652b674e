/*
 * Runs a small local HTTP service that answers a game's analytics, cohort and cross-promotion
 * requests, remembers what it received, and can spoil its answers on demand. Start binds the port
 * and hands the server to its own thread; Stop ends it. A request to a /v1 route normally asks
 * NextPlan which fault applies, and Serve carries that fault out. Handlers may run at the same
 * time on several threads, so the lists, counters, fault state and record file are used under
 * mutex_, which must be free before NextPlan, Hold or a getter is called.
 */
#include "tools/standin/standin.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/analytics/signature.h"
#include "tools/standin/sample_film.h"

namespace rf::standin {
namespace {

using nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr size_t kHugeBytes = size_t{64} << 20;  // the "huge" fault's body
constexpr double kStallSeconds = 60.0;           // a stall outlasts any client timeout
constexpr double kTrickleSeconds = 0.05;         // between two bytes of a trickle

// A fixed sample of the cohort service's answer and the cross-promotion list.
constexpr const char* kSampleCohorts = R"([
  {"id": "c-101", "name": "ads off for a week", "param_name": "adsEnabled", "param_value": "0",
   "startTs": "2026-01-01T00:00:00+00:00", "endTs": "2099-01-01T00:00:00+00:00", "app_id": "sample"},
  {"id": "c-102", "name": "later first interstitial", "param_name": "DelayFirstInterstitial", "param_value": "45",
   "startTs": "2026-01-01T00:00:00+00:00", "endTs": "2099-01-01T00:00:00+00:00", "app_id": "sample"}
])";

// Ports are stored in network byte order, hence ntohs. Other address families give -1, which is
// outside the range of real ports.
int PortOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// The socket of the request being served: the one whose two ends have the
// request's ports. Only this handler's thread uses it while it runs.
int SocketOf(const httplib::Request& req) {
    // Descriptors 0 to 2 are the standard streams. Closed descriptors, plain files and listening
    // sockets have no peer, so getpeername fails and they are passed over.
    for (int fd = 3; fd < 65536; ++fd) {
        sockaddr_storage peer{}, local{};
        socklen_t peerLen = sizeof peer, localLen = sizeof local;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
        // Both ends must match, because a client in this same process has a socket with the same
        // two ports swapped. For a service on 8080 and a client on 50000, the served socket has
        // peer 50000 and local 8080; the client's own has the reverse.
        if (PortOf(peer) == req.remote_port && PortOf(local) == req.local_port) return fd;
    }
    return -1;
}

std::string Now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The reentrant form, since handlers on different threads may need the time at once.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// What a cross-promotion request's "Authorization" is: "valid" for "Basic "
// and the Base64 of "v1:" with the Unix time within ten minutes of now,
// "missing" or "malformed". The header's text itself is never kept.
std::string CrosspromoAuthorization(const std::string& header) {
    if (header.empty()) return "missing";
    constexpr std::string_view prefix = "Basic ";
    if (header.rfind(prefix, 0) != 0) return "malformed";
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    unsigned bits = 0;
    int count = 0;
    // Each character adds 6 bits, and a byte is taken off the top once 8 are waiting. For "djE6",
    // d is 29 and j is 35, so 12 bits hold 1891; shifted right by 4 that is 118, the letter v, and
    // 4 bits stay for the next byte. Old bits shifted out of `bits` do no harm, as only the lowest
    // ones are read.
    for (char c : header.substr(prefix.size())) {
        if (c == '=') break;
        const size_t v = alphabet.find(c);
        if (v == std::string::npos) return "malformed";
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            plain.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    if (plain.rfind("v1:", 0) != 0 || plain.size() == 3 || plain.size() > 23) return "malformed";
    long long seconds = 0;
    for (char c : plain.substr(3)) {
        if (c < '0' || c > '9') return "malformed";
        seconds = seconds * 10 + (c - '0');
    }
    const long long now = static_cast<long long>(std::time(nullptr));
    // Both limits are excluded, so a time exactly 600 seconds away fails. A well-formed but stale
    // time is also reported as "malformed".
    return seconds > now - 600 && seconds < now + 600 ? "valid" : "malformed";
}

}  // namespace

// These names are the words used by the fault endpoint and the record file, and ParseFault
// compares against them, so changing one changes what callers must send.
const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::Status500: return "500";
        case Fault::Reset: return "reset";
        case Fault::Stall: return "stall";
        case Fault::Trickle: return "trickle";
        case Fault::Huge: return "huge";
        case Fault::Garbage: return "garbage";
        case Fault::ContentType: return "content-type";
        case Fault::All: return "all";
    }
    return "none";
}

std::optional<Fault> ParseFault(std::string_view text) {
    // Asking FaultName keeps the spelling in one place, but a new Fault must be added to this list
    // or it can never be parsed. The match is exact, including case.
    for (Fault f : {Fault::None, Fault::Status500, Fault::Reset, Fault::Stall, Fault::Trickle, Fault::Huge,
                    Fault::Garbage, Fault::ContentType, Fault::All})
        if (text == FaultName(f)) return f;
    return std::nullopt;
}

// The order here is the order in which "all" goes through the faults. None and All must stay out,
// because NextPlan takes its replacement for All from this list.
const std::vector<Fault>& SingleFaults() {
    static const std::vector<Fault> faults = {Fault::Status500, Fault::Reset,   Fault::Stall,      Fault::Trickle,
                                              Fault::Huge,      Fault::Garbage, Fault::ContentType};
    return faults;
}

StandIn::StandIn(Options options) : options_(std::move(options)), cohorts_(kSampleCohorts) {}

// Takes effect from the next cohort request. The text is not checked, and without a fault it is
// sent exactly as given.
void StandIn::SetCohorts(std::string body) {
    std::lock_guard lock(mutex_);
    cohorts_ = std::move(body);
}

std::vector<json> StandIn::CohortRequests() const {
    std::lock_guard lock(mutex_);
    return cohortRequests_;
}

// The server thread and its handlers use this object's members, so they must be finished before
// those members are destroyed.
StandIn::~StandIn() { Stop(); }

// With port 0 in the options, the real port is known only after Start has bound it.
std::string StandIn::baseUrl() const { return "http://" + options_.host + ":" + std::to_string(port_); }

// A failed Start may leave the record file open and server_ set; Stop, or the destructor through
// it, releases both.
bool StandIn::Start(std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (!options_.recordFile.empty()) {
        // Append mode, so lines from earlier runs stay in the file.
        record_ = std::fopen(options_.recordFile.c_str(), "a");
        if (!record_) return fail("the record file \"" + options_.recordFile + "\" cannot be opened");
    }
    server_ = std::make_unique<httplib::Server>();
    httplib::Server& s = *server_;
    s.set_keep_alive_max_count(100);
    // An idle kept-alive connection holds a worker, and Stop waits for it.
    s.set_keep_alive_timeout(1);
    s.set_read_timeout(5);
    // The port is this service's alone: no SO_REUSEPORT, so a second copy on
    // the same port is refused instead of sharing its requests.
    s.set_socket_options([](socket_t sock) {
        // Lets a restarted service take its port again while old connections are still in
        // TIME_WAIT.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.set_payload_max_length(size_t{8} << 20);

    s.Post("/v1/collect", [this](const httplib::Request& q, httplib::Response& r) { Collect(q, r); });
    s.Post("/v1/track", [this](const httplib::Request& q, httplib::Response& r) { Track(q, r); });
    s.Get(R"(/v1/abtests/([^/]+))", [this](const httplib::Request& q, httplib::Response& r) {
        std::string body;
        {
            // Noted before Fixed chooses a fault, so requests that get a spoiled answer are listed
            // as well. The block ends the lock before Fixed, which leads to NextPlan taking the
            // same mutex.
            std::lock_guard lock(mutex_);
            cohortRequests_.push_back({{"path", q.path},
                                       {"query", q.get_param_value("active_only")},
                                       {"Authorization", q.get_header_value("Authorization")},
                                       {"x-device-id", q.get_header_value("x-device-id")}});
            body = cohorts_;
        }
        Fixed(q, r, std::move(body), kJson);
    });
    s.Get(R"(/v1/crosspromo/([^/]+)/([^/]+))", [this](const httplib::Request& q, httplib::Response& r) {
        {
            std::lock_guard lock(mutex_);
            crosspromoAuthorizations_.push_back(CrosspromoAuthorization(q.get_header_value("Authorization")));
            Write({{"kind", "crosspromo"}, {"authorization", crosspromoAuthorizations_.back()}});
        }
        // The film links lead back to this service, so a client that follows them fetches from the
        // videos route below.
        const std::string base = baseUrl() + "/v1/videos/";
        // Each "video_url" between other members of its object, as the service sends it.
        const nlohmann::ordered_json list = {
            {"data",
             {{{"id", 1}, {"video_url", base + "meadow_racer.mp4"}, {"title", "Meadow Racer"}},
              {{"id", 2}, {"video_url", base + "barn_stack.mp4"}, {"title", "Barn Stack"}}}}};
        // ordered_json keeps the members as written; plain json would sort the keys and put
        // "video_url" last.
        Fixed(q, r, list.dump(), kJson);
    });
    s.Get(R"(/v1/videos/([A-Za-z0-9_.-]+))", [this](const httplib::Request& q, httplib::Response& r) {
        // A short film made by code the first time it is asked for.
        std::string film = SampleFilm(q.matches[1].str());
        if (film.empty()) {
            r.status = 404;
            r.set_content(R"({"error": "no such film"})", kJson);
            return;
        }
        Fixed(q, r, std::move(film), "video/mp4");
    });
    s.Post("/standin/fault", [this](const httplib::Request& q, httplib::Response& r) {
        // With exceptions off, bad JSON gives a discarded value, which is not an object and so
        // ends in the 400 below. The /standin routes never ask NextPlan, so a fault can be changed
        // or cleared while it is active.
        const json body = json::parse(q.body, nullptr, false);
        const std::optional<Fault> f =
            body.is_object() && body.contains("mode") && body["mode"].is_string()
                ? ParseFault(body["mode"].get<std::string>())
                : std::nullopt;
        if (!f) {
            r.status = 400;
            r.set_content(R"({"error": "mode must be one of none, 500, reset, stall, trickle, huge, garbage, content-type, all"})",
                          kJson);
            return;
        }
        // Without a count the fault stays until it is changed.
        SetFault(*f, body.value("count", -1));
        r.set_content(json{{"mode", FaultName(*f)}}.dump(), kJson);
    });
    s.Get("/standin/echo", [](const httplib::Request& q, httplib::Response& r) {
        json headers = json::object();
        // A header sent more than once keeps only the last value met, since the JSON object has
        // one entry per name.
        for (const auto& [name, value] : q.headers) headers[name] = value;
        r.set_content(json{{"headers", headers}}.dump(), kJson);
    });
    s.Get("/standin/record", [this](const httplib::Request&, httplib::Response& r) {
        // Events and Tracks each lock for themselves, so a request arriving between the two calls
        // may show in one list only.
        r.set_content(json{{"events", Events()}, {"tracks", Tracks()}}.dump(2), kJson);
    });

    // Binding happens on the caller's thread, so a port that is taken is reported by Start and not
    // lost in the server thread.
    if (options_.port == 0) {
        port_ = s.bind_to_any_port(options_.host);
        if (port_ <= 0) return fail("no free port on " + options_.host);
    } else {
        if (!s.bind_to_port(options_.host, options_.port))
            return fail("port " + std::to_string(options_.port) + " on " + options_.host + " cannot be bound");
        port_ = options_.port;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Serving before Start returns, so that a Stop right after it finds the
    // server running (a stop before the loop began would not end it).
    while (!server_->is_running()) std::this_thread::yield();
    return true;
}

// The order matters: waiting handlers are woken first, then the server is stopped and its thread
// joined, and only then is the record file closed, when no handler can still write to it. A second
// call finds nothing left to do.
void StandIn::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a handler about to wait in Hold cannot miss both the flag and
        // the wake-up.
        stopping_ = true;
    }
    stopped_.notify_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    if (record_) std::fclose(record_);
    record_ = nullptr;
}

void StandIn::SetFault(Fault fault, int count) {
    std::lock_guard lock(mutex_);
    // A count of 0 switches faults off, a positive one covers that many requests, and a negative
    // one has no end. Resetting cycle_ makes "all" start again from its first fault.
    fault_ = count == 0 ? Fault::None : fault;
    faultCount_ = count;
    cycle_ = 0;
    Write({{"kind", "fault-mode"}, {"mode", FaultName(fault_)}, {"count", count}});
}

Fault StandIn::fault() const {
    std::lock_guard lock(mutex_);
    return fault_;
}

std::vector<json> StandIn::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<json> StandIn::Tracks() const {
    std::lock_guard lock(mutex_);
    return tracks_;
}

size_t StandIn::duplicates() const {
    std::lock_guard lock(mutex_);
    return duplicates_;
}

size_t StandIn::faultsServed() const {
    std::lock_guard lock(mutex_);
    return faultsServed_;
}

std::vector<std::string> StandIn::CrosspromoAuthorizations() const {
    std::lock_guard lock(mutex_);
    return crosspromoAuthorizations_;
}

size_t StandIn::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The caller must hold mutex_, which guards the line number and keeps lines whole. Without a
// record file this does nothing, while the lists in memory are still kept.
void StandIn::Write(json line) {
    if (!record_) return;
    json out = {{"line", ++lineNumber_}, {"at", Now()}};
    // Members of `line` win over those set above, so an event with its own "at" keeps that value.
    out.update(line);
    const std::string text = out.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), record_);
    // Flushed line by line, so the file can be followed while the service runs.
    std::fflush(record_);
}

// Decides the fate of one request and uses up one fault, so a handler must call it exactly once
// per request.
StandIn::Plan StandIn::NextPlan(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++requests_;
    if (fault_ == Fault::None) return {};
    Fault f = fault_;
    // Under "all" the requests take 500, reset, stall and so on; the eighth gets 500 again.
    if (f == Fault::All) f = SingleFaults()[cycle_++ % SingleFaults().size()];
    // f is already chosen, so the request that brings the count to 0 still gets its fault. With a
    // count of 2, the first request leaves 1, the second leaves 0 and clears fault_, and the third
    // is answered plainly.
    if (faultCount_ > 0 && --faultCount_ == 0) fault_ = Fault::None;
    ++faultsServed_;
    Write({{"kind", "fault"}, {"fault", FaultName(f)}, {"path", path}});
    // For these the data is stored and only the answer is spoiled, so a client that sends again
    // produces duplicates. With 500, reset or stall nothing is stored, and the repeat counts as
    // new.
    const bool recordFirst =
        f == Fault::Trickle || f == Fault::Huge || f == Fault::Garbage || f == Fault::ContentType;
    return {f, recordFirst};
}

void StandIn::Hold(double seconds) {
    std::unique_lock lock(mutex_);
    // The wait gives up mutex_, so other requests go on meanwhile. The condition ends it early on
    // Stop, and at once if stopping has already begun.
    stopped_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

// Answers `ack` as planned: plainly, or with the plan's fault.
void StandIn::Serve(const httplib::Request& req, httplib::Response& res, Plan plan, json ack) {
    const std::string text = ack.dump();
    switch (plan.fault) {
        case Fault::None:
        // NextPlan replaces All with a single fault, so this case only completes the switch.
        case Fault::All:
            res.set_content(text, kJson);
            return;
        case Fault::Status500:
            res.status = 500;
            res.set_content(R"j({"error": "internal error (stand-in fault)"})j", kJson);
            return;
        case Fault::Reset: {
            // Linger 0: the close that follows sends a reset, not a goodbye.
            const int fd = SocketOf(req);
            if (fd >= 0) {
                linger l{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            // The headers promise text.size() bytes, but the provider gives up on its first call,
            // so the body is broken off even when no socket was found above.
            res.set_content_provider(text.size(), kJson, [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        case Fault::Stall:
            Hold(kStallSeconds);
            res.status = 503;
            res.set_content(R"({"error": "stalled"})", kJson);
            return;
        case Fault::Trickle:
            res.set_content_provider(text.size(), kJson,
                                     [this, text](size_t offset, size_t, httplib::DataSink& sink) {
                                         Hold(kTrickleSeconds);
                                         {
                                             // Checked after the wait, which Stop may have cut
                                             // short, and released before the write so that a slow
                                             // client does not block other handlers.
                                             std::lock_guard lock(mutex_);
                                             if (stopping_) return false;
                                         }
                                         return sink.write(text.data() + offset, 1);
                                     });
            return;
        case Fault::Huge:
            res.set_content_provider(kHugeBytes, kJson, [this](size_t offset, size_t length, httplib::DataSink& sink) {
                // One shared block of 64 KiB is sent about 1024 times, so the 64 MiB body is never
                // held in memory. The min keeps the last piece within the promised length.
                static const std::string block(size_t{64} << 10, ' ');
                {
                    std::lock_guard lock(mutex_);
                    if (stopping_) return false;
                }
                return sink.write(block.data(), std::min(length, block.size())) && offset < kHugeBytes;
            });
            return;
        case Fault::Garbage:
            // The explicit length is needed because the text begins with a zero byte, where a
            // plain C string would end.
            res.set_content(std::string("\x00\xff{{\"accepted\": [ nope \x01\x02", 26), kJson);
            return;
        case Fault::ContentType:
            res.set_content(text, "text/html; charset=utf-8");
            return;
    }
}

void StandIn::Collect(const httplib::Request& req, httplib::Response& res) {
    const Plan plan = NextPlan(req.path);
    // Leaves before anything is read or stored, so to the client's next attempt this batch was
    // never received.
    if (plan.fault != Fault::None && !plan.recordFirst) return Serve(req, res, plan, json::object());

    // The signature covers the body's raw bytes, so it is compared before parsing; the same JSON
    // written out again could differ in spacing or key order. It is checked only when a secretKey
    // is set.
    if (!options_.secretKey.empty() && req.get_header_value("Authorization") != SignBody(options_.secretKey, req.body)) {
        res.status = 401;
        res.set_content(R"({"error": "the batch's signature does not match"})", kJson);
        return;
    }
    const json batch = json::parse(req.body, nullptr, false);
    if (!batch.is_object() || !batch.contains("events") || !batch["events"].is_array()) {
        res.status = 400;
        res.set_content(R"({"error": "a batch is an object with an array \"events\""})", kJson);
        return;
    }
    json accepted = json::array();
    {
        std::lock_guard lock(mutex_);
        for (const json& e : batch["events"]) {
            // An event without a text id is skipped and left out of "accepted", while the rest of
            // the batch still counts.
            if (!e.is_object() || !e.contains("id") || !e["id"].is_string()) continue;
            const std::string id = e["id"].get<std::string>();
            // Repeats are acknowledged too, so that a client resending after a spoiled answer can
            // drop them. A batch with ids a, b, a answers all three, stores two events and adds
            // one to duplicates_.
            accepted.push_back(id);
            if (seen_.insert(id).second) {
                events_.push_back(e);
                json line = {{"kind", "event"}};
                line.update(e);
                Write(std::move(line));
            } else {
                ++duplicates_;
                Write({{"kind", "duplicate"}, {"id", id}});
            }
        }
    }
    // Outside the lock, because the ways of answering take mutex_ themselves.
    Serve(req, res, plan, {{"accepted", accepted}});
}

void StandIn::Track(const httplib::Request& req, httplib::Response& res) {
    const Plan plan = NextPlan(req.path);
    // As in Collect, a fault that loses the data ends here. Tracking posts carry no checked id, so
    // a repeat after any other fault is stored a second time.
    if (plan.fault != Fault::None && !plan.recordFirst) return Serve(req, res, plan, json::object());
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        res.status = 400;
        res.set_content(R"({"error": "a tracking post is a JSON object"})", kJson);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        tracks_.push_back(body);
        Write({{"kind", "track"}, {"data", body}});
    }
    Serve(req, res, plan, {{"status", "ok"}});
}

void StandIn::Fixed(const httplib::Request& req, httplib::Response& res, std::string body, std::string type) {
    const Plan plan = NextPlan(req.path);
    if (plan.fault == Fault::None) {
        res.set_content(std::move(body), type.c_str());
        return;
    }
    // A spoiled answer is built from parsed JSON and written out again with sorted keys, so its
    // text can differ from the plain one even where the fault leaves the content alone.
    Serve(req, res, plan, json::parse(body, nullptr, false));
}

}  // namespace rf::standin
