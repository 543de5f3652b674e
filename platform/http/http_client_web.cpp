// The browser build's REST client: the page has no network client of the
// game's own (no curl, no threads), so every request is answered, on the main
// thread at the next Deliver() as the native client's are, with a Connect
// error that names it. The services treat it as being offline: the analytics
// outbox keeps its records, cohorts and promotions fall back to their defaults.
#include "platform/http/http_client.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/core/engine.h"

namespace rf {

const char* HttpErrorName(HttpError error) {
    switch (error) {
        case HttpError::None: return "none";
        case HttpError::BadRequest: return "bad request";
        case HttpError::Connect: return "no connection";
        case HttpError::Timeout: return "timed out";
        case HttpError::Tls: return "TLS failed";
        case HttpError::TooLarge: return "response too large";
        case HttpError::Network: return "connection broken";
        case HttpError::Status: return "HTTP error status";
    }
    // Reached only by a value outside the enumerators, such as a cast integer, because each
    // enumerator returns from its own case.
    return "unknown";
}

namespace {

// Header names compare without regard to case, so "Content-Type" matches "content-type". The sizes
// are compared first because std::equal takes its length from `a` alone and would read past a
// shorter `b`.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char can hold, hence
               // the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Every live client, for the frame service. Main thread only.
std::vector<HttpClient*>& Clients() {
    static std::vector<HttpClient*> clients;
    return clients;
}

std::unique_ptr<HttpClient>& SharedSlot() {
    static std::unique_ptr<HttpClient> shared;
    return shared;
}

void EnsureFrameService() {
    // The initialiser of a local static runs on the first call only, so the service is registered
    // once however many clients are made.
    static const bool once = [] {
        Engine::RegisterFrameService({&HttpClient::DeliverAll});
        return true;
    }();
    (void)once;
}

}  // namespace

// The header's deque of unique_ptr<Job> needs a complete type where the destructor is compiled. It
// is empty because nothing is put in incoming_ here.
struct HttpClient::Job {};

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
    EnsureFrameService();
    Clients().push_back(this);
}

HttpClient::~HttpClient() { std::erase(Clients(), this); }

void HttpClient::SetDefaultHeader(std::string name, std::string value) {
    for (auto& [n, v] : defaultHeaders_) {
        if (SameName(n, name)) {
            v = std::move(value);
            return;
        }
    }
    // No entry had this name, so it is added; replacing in place above keeps one entry per name.
    defaultHeaders_.emplace_back(std::move(name), std::move(value));
}

void HttpClient::RemoveDefaultHeader(std::string_view name) {
    std::erase_if(defaultHeaders_, [&](const auto& h) { return SameName(h.first, name); });
}

void HttpClient::Get(std::string url, Callback done) {
    HttpRequest request;
    request.url = std::move(url);
    Send(std::move(request), std::move(done));
}

void HttpClient::Post(std::string url, std::string body, std::string contentType, Callback done) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    if (!contentType.empty()) request.headers.emplace_back("Content-Type", std::move(contentType));
    Send(std::move(request), std::move(done));
}

// Nothing is sent: the error is queued at once under the same id as the callback. The callback
// does not run inside Send, so callers see the same order of events as with a real network.
void HttpClient::Send(HttpRequest request, Callback done) {
    const uint64_t id = nextId_++;
    callbacks_.emplace_back(id, std::move(done));
    ++pending_;
    HttpResponse response;
    response.error = HttpError::Connect;
    response.errorText = request.method + " " + request.url + ": no connection (the browser build is offline)";
    std::lock_guard lock(mutex_);
    finished_.push_back({id, std::move(response)});
}

// Finished answers move to delivering_ under the lock, and the callbacks run after it is released.
// A callback that calls Send takes the same mutex, which would deadlock if it were still held. Its
// new answer lands in finished_ and waits for the next Deliver().
size_t HttpClient::Deliver() {
    {
        std::lock_guard lock(mutex_);
        if (finished_.empty()) return 0;
        for (Finished& f : finished_) delivering_.push_back(std::move(f));
        finished_.clear();
    }
    size_t ran = 0;
    for (Finished& f : delivering_) {
        auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [&](const auto& c) { return c.first == f.id; });
        if (it == callbacks_.end()) continue;
        // The callback is moved out and its entry erased before it runs, since a Send inside it
        // can grow callbacks_ and invalidate `it`. pending_ drops first too, so the callback no
        // longer counts its own request.
        Callback done = std::move(it->second);
        callbacks_.erase(it);
        --pending_;
        ++ran;
        if (done) done(f.response);  // may queue new requests
    }
    delivering_.clear();
    return ran;
}

bool HttpClient::WaitForCompletion(std::chrono::milliseconds max) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before any waiting, so an answer already queued by Send returns true
    // without a notification.
    return finishedChanged_.wait_for(lock, max, [this] { return !finished_.empty(); });
}

HttpClient& HttpClient::Shared() {
    std::unique_ptr<HttpClient>& slot = SharedSlot();
    // After ResetShared() the slot is empty and the next call makes a new client, so references
    // taken earlier must not be kept across a reset.
    if (!slot) slot = std::make_unique<HttpClient>();
    return *slot;
}

void HttpClient::ResetShared() { SharedSlot().reset(); }

bool HttpClient::SharedExists() { return SharedSlot() != nullptr; }

void HttpClient::DeliverAll() {
    std::vector<HttpClient*>& clients = Clients();
    // Indexed, with the size read again each turn, because a callback may make a client; that
    // appends to this vector and could invalidate iterators.
    for (size_t i = 0; i < clients.size(); ++i) clients[i]->Deliver();
}

void HttpClient::Run() {}

}  // namespace rf
