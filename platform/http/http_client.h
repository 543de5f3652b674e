// The REST client: GET and POST over libcurl. The network work runs on one
// background thread per client (curl multi); every completion waits in a
// queue until the main thread takes it, which the frame loop does at one
// fixed point of every frame (Engine frame services, step 3), so a callback
// always runs on the main thread, between two frames' input and hooks.
//
// Safe by default: only http and https, TLS peers and host names verified,
// no redirects followed, a connect timeout, a total timeout, and a cap on the
// response body (a larger body is an error, never held in memory). A request
// that fails for any reason (bad URL, refused, reset, timed out, TLS, too
// large, an HTTP status of 400 or more) reaches its callback as an error with
// a one-line reason; nothing throws and nothing crashes.
//
// Nothing here runs, and no thread exists, until a client is made; the game
// makes its shared client only when a service has an endpoint to talk to.
// libcurl itself is opened then, by the first client (the game does not link
// it); when it cannot be, that client logs one error line ("HttpClient: the
// game cannot reach the network: <why>") and every request it is given fails
// as a broken connection, with that reason.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace rf {

struct CurlLibrary;  // libcurl's functions, opened at run time

enum class HttpError {
    None,
    BadRequest,  // the URL or method cannot be sent (malformed, not http/https)
    Connect,     // no connection: refused, unreachable, name not resolved
    Timeout,     // the connect or the total timeout ran out
    Tls,         // the TLS handshake or the peer's certificate failed
    TooLarge,    // the response body is over the client's cap
    Network,     // the connection broke: reset, closed early, bad reply
    Status,      // an answer with an HTTP status of 400 or more
};

const char* HttpErrorName(HttpError error);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    HttpHeaders headers;  // on top of the client's default headers (same name: this one wins)
    std::string body;     // POST only
};

struct HttpResponse {
    HttpError error = HttpError::None;
    std::string errorText;  // one line naming the request and the reason; empty when ok
    long status = 0;        // the HTTP status, 0 when no answer arrived
    std::string contentType;
    std::string body;  // kept for a Status error too (the server's explanation)
    bool ok() const { return error == HttpError::None; }
};

struct HttpClientOptions {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{15000};
    size_t maxResponseBytes = 1u << 20;  // bytes of body
    std::string userAgent = "rodeoflip";
};

class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse&)>;

    explicit HttpClient(HttpClientOptions options = {});
    // Stops the thread; requests still under way are dropped and their
    // callbacks never run.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Headers sent with every request from now on (a header of the request
    // itself with the same name replaces one of these).
    void SetDefaultHeader(std::string name, std::string value);
    void RemoveDefaultHeader(std::string_view name);
    const HttpHeaders& defaultHeaders() const { return defaultHeaders_; }

    // Queue a request. `done` runs once, on the main thread, from Deliver().
    void Get(std::string url, Callback done);
    void Post(std::string url, std::string body, std::string contentType, Callback done);
    void Send(HttpRequest request, Callback done);

    // Main thread: runs the callbacks of every request finished so far.
    // Returns how many ran. The frame loop calls it for every client.
    size_t Deliver();
    // Blocks until a finished request waits for Deliver() or `max` passes;
    // true if one waits. For the tools and tests that pump frames, so they do
    // not spin while the network works.
    bool WaitForCompletion(std::chrono::milliseconds max);
    // Requests queued or under way and not yet delivered.
    size_t pending() const { return pending_; }
    const HttpClientOptions& options() const { return options_; }

    // The process's shared client, used by the game's services; made on the
    // first call. Its options are the defaults above.
    static HttpClient& Shared();
    // Ends the shared client (tests that need a fresh one, or its absence).
    static void ResetShared();
    static bool SharedExists();

    // Runs Deliver() on every live client (the frame service).
    static void DeliverAll();

private:
    struct Job;
    struct Finished {
        uint64_t id;
        HttpResponse response;
    };
    void Run();

    HttpClientOptions options_;
    HttpHeaders defaultHeaders_;
    std::vector<std::pair<uint64_t, Callback>> callbacks_;  // main thread only
    uint64_t nextId_ = 1;
    size_t pending_ = 0;

    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::deque<std::unique_ptr<Job>> incoming_;  // guarded by mutex_
    std::deque<Finished> finished_;              // guarded by mutex_
    std::vector<Finished> delivering_;           // main thread only
    bool stopping_ = false;                      // guarded by mutex_
    const CurlLibrary* curl_ = nullptr;          // null: no network (unavailable_ says why)
    std::string unavailable_;
    void* multi_ = nullptr;                      // CURLM*, owned by the thread once running
    std::thread thread_;
};

}  // namespace rf
