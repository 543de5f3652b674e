/*
 * Runs GET and POST requests on one background thread per client and hands the results back on the
 * thread that calls Deliver(). Send() gives a request an id, keeps its callback and queues a Job;
 * Run() feeds the jobs to a libcurl multi handle and turns ended transfers into responses;
 * Deliver() matches them to callbacks by id. mutex_ guards incoming_, finished_ and stopping_,
 * while callbacks, default headers and counters are used without it and belong to the calling
 * thread. Without libcurl there is no thread, and Send() queues a failed response itself.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/shared_library.h"

namespace rf {

// libcurl, opened when the first client is made: the game does not link it
// (nor the two dozen libraries of its protocols, TLS and name lookups), as
// most runs never make a request. Version 4 is the ABI of every libcurl 7 and
// 8; the functions' shapes come from its header.
#define RF_CURL_FUNCTIONS(X)                            \
    X(global_init, curl_global_init)                    \
    X(easy_init, curl_easy_init)                        \
    X(easy_cleanup, curl_easy_cleanup)                  \
    X(easy_setopt, curl_easy_setopt)                    \
    X(easy_getinfo, curl_easy_getinfo)                  \
    X(easy_strerror, curl_easy_strerror)                \
    X(multi_init, curl_multi_init)                      \
    X(multi_cleanup, curl_multi_cleanup)                \
    X(multi_add_handle, curl_multi_add_handle)          \
    X(multi_remove_handle, curl_multi_remove_handle)    \
    X(multi_perform, curl_multi_perform)                \
    X(multi_info_read, curl_multi_info_read)            \
    X(multi_poll, curl_multi_poll)                      \
    X(multi_wakeup, curl_multi_wakeup)                  \
    X(slist_append, curl_slist_append)                  \
    X(slist_free_all, curl_slist_free_all)

// The function list is expanded here to declare the pointers and again in LoadCurlAndFrameService
// to look them up, so a new entry in the list gets both.
struct CurlLibrary {
#define RF_CURL_POINTER(member, name) decltype(&::name) member = nullptr;
    RF_CURL_FUNCTIONS(RF_CURL_POINTER)
#undef RF_CURL_POINTER
};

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
    return "unknown";
}

namespace {

// HTTP header names ignore case. The sizes are compared first because std::equal reads as many
// characters of b as a has, and the casts keep negative chars out of tolower, where they are
// undefined.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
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

// libcurl once for the process, set up, and the frame service; null with
// `why` set when the library cannot be opened.
const CurlLibrary* LoadCurlAndFrameService(std::string& why) {
    struct Loaded {
        CurlLibrary curl;
        bool ok = false;
        std::string why;
    };
    // Runs once per process, and a failure is kept as well: later clients get the same reason
    // without another try.
    static const Loaded loaded = [] {
        Loaded l;
        SharedLibrary library;
        std::string reason;
        bool ok = library.Open("libcurl.so.4", &reason);
// The && chain stops at the first function not found, so the reason names that one.
#define RF_CURL_FIND(member, name) ok = ok && library.Find(l.curl.member, #name, &reason);
        RF_CURL_FUNCTIONS(RF_CURL_FIND)
#undef RF_CURL_FIND
        if (!ok) l.why = "the game cannot reach the network: " + reason;
        else if (l.curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) l.why = "the game cannot reach the network: libcurl does not start";
        l.ok = l.why.empty();
        // Failed requests are delivered too.
        Engine::RegisterFrameService({&HttpClient::DeliverAll});
        return l;
    }();
    why = loaded.why;
    return loaded.ok ? &loaded.curl : nullptr;
}

// overCap is tested first because a transfer stopped by Job::Write ends with libcurl's write
// error, which the default case would report as Network.
HttpError ErrorOf(CURLcode code, bool overCap) {
    if (overCap) return HttpError::TooLarge;
    switch (code) {
        case CURLE_OK: return HttpError::None;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_FUNCTION_ARGUMENT: return HttpError::BadRequest;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: return HttpError::Connect;
        case CURLE_OPERATION_TIMEDOUT: return HttpError::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return HttpError::Tls;
        case CURLE_FILESIZE_EXCEEDED: return HttpError::TooLarge;
        default: return HttpError::Network;
    }
}

}  // namespace

// One request as the background thread holds it.
struct HttpClient::Job {
    const CurlLibrary* curl = nullptr;
    uint64_t id = 0;
    // Must stay unchanged while the transfer runs, as libcurl reads the POST body straight from
    // it.
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    size_t cap = 0;
    bool overCap = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still refers to the header list. It must already be
    // out of the multi handle. A job that never started has neither, so a null curl is not
    // touched.
    ~Job() {
        if (easy) curl->easy_cleanup(easy);
        if (headers) curl->slist_free_all(headers);
    }

    // libcurl calls this on the background thread for each piece of the body; a return value other
    // than n ends the transfer. With a cap of 100 and 90 bytes held, 10 more fit, but 20 more set
    // overCap and none of them are kept.
    static size_t Write(char* data, size_t size, size_t count, void* self) {
        Job& job = *static_cast<Job*>(self);
        const size_t n = size * count;
        if (job.body.size() + n > job.cap) {
            job.overCap = true;
            return 0;  // aborts the transfer
        }
        job.body.append(data, n);
        return n;
    }
};

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {
    curl_ = LoadCurlAndFrameService(unavailable_);
    // Registered even without libcurl, so that DeliverAll() reaches this client and its failed
    // requests still get their callbacks.
    Clients().push_back(this);
    if (!curl_) {
        Log::Error("HttpClient: " + unavailable_);
        return;
    }
    // Must come before the thread starts, as Run() reads multi_ at once and without the lock.
    multi_ = curl_->multi_init();
    thread_ = std::thread([this] { Run(); });
}

HttpClient::~HttpClient() {
    if (curl_) {
        {
            // The wake-up ends a poll that could otherwise last a second, and the join must come
            // before the cleanup because the thread uses the multi handle until it returns.
            // Requests not yet delivered end without their callbacks being run.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_->multi_wakeup(static_cast<CURLM*>(multi_));
        thread_.join();
        curl_->multi_cleanup(static_cast<CURLM*>(multi_));
    }
    std::erase(Clients(), this);
}

void HttpClient::SetDefaultHeader(std::string name, std::string value) {
    for (auto& [n, v] : defaultHeaders_) {
        // A match replaces the value and keeps the first spelling of the name. Requests already
        // sent are unaffected, since Send() copies the headers.
        if (SameName(n, name)) {
            v = std::move(value);
            return;
        }
    }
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

void HttpClient::Send(HttpRequest request, Callback done) {
    auto job = std::make_unique<Job>();
    job->curl = curl_;
    job->id = nextId_++;
    job->cap = options_.maxResponseBytes;
    // The default headers first, then the request's own (which win).
    HttpHeaders merged;
    for (const auto& h : defaultHeaders_) {
        // A default is dropped when the request names the same header in any case: with the
        // default "Accept: a" and the request's "accept: b", only "accept: b" is sent.
        const bool replaced = std::any_of(request.headers.begin(), request.headers.end(),
                                          [&](const auto& r) { return SameName(r.first, h.first); });
        if (!replaced) merged.push_back(h);
    }
    for (auto& h : request.headers) merged.push_back(std::move(h));
    request.headers = std::move(merged);
    job->request = std::move(request);
    // The callback stays on this side and only the id travels with the job, so the background
    // thread never touches what the callback captured.
    callbacks_.emplace_back(job->id, std::move(done));
    ++pending_;
    std::lock_guard lock(mutex_);
    // The callback is not run from inside Send() even here, so callers see one order of events
    // whether or not the network is there.
    if (!curl_) {  // no network: it fails as a connection that broke, on the next Deliver()
        HttpResponse response;
        response.error = HttpError::Network;
        response.errorText = job->request.method + " " + job->request.url + ": " + unavailable_;
        finished_.push_back({job->id, std::move(response)});
        finishedChanged_.notify_all();
        return;
    }
    incoming_.push_back(std::move(job));
    curl_->multi_wakeup(static_cast<CURLM*>(multi_));
}

size_t HttpClient::Deliver() {
    {
        std::lock_guard lock(mutex_);
        if (finished_.empty()) return 0;
        // Moved out under the lock so that the callbacks run without it; a callback that calls
        // Send() needs the same mutex.
        for (Finished& f : finished_) delivering_.push_back(std::move(f));
        finished_.clear();
    }
    size_t ran = 0;
    for (Finished& f : delivering_) {
        auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [&](const auto& c) { return c.first == f.id; });
        if (it == callbacks_.end()) continue;
        // Taken out and erased before it runs, because a Send() inside it appends to callbacks_
        // and could invalidate the iterator.
        Callback done = std::move(it->second);
        callbacks_.erase(it);
        --pending_;
        ++ran;
        if (done) done(f.response);  // may queue new requests
    }
    delivering_.clear();
    return ran;
}

// Runs no callbacks: true means a response is ready for Deliver(). It returns at once if one is
// already waiting, and takes the full time when nothing finishes.
bool HttpClient::WaitForCompletion(std::chrono::milliseconds max) {
    std::unique_lock lock(mutex_);
    return finishedChanged_.wait_for(lock, max, [this] { return !finished_.empty(); });
}

HttpClient& HttpClient::Shared() {
    std::unique_ptr<HttpClient>& slot = SharedSlot();
    if (!slot) slot = std::make_unique<HttpClient>();
    return *slot;
}

// Destroys the shared client, which waits for its thread to end. References from Shared() are
// invalid afterwards, and the next Shared() makes a new client.
void HttpClient::ResetShared() { SharedSlot().reset(); }

bool HttpClient::SharedExists() { return SharedSlot() != nullptr; }

void HttpClient::DeliverAll() {
    std::vector<HttpClient*>& clients = Clients();
    // Goes by index and reads the size each time, because a callback may create a client and so
    // grow the list, which would break iterators.
    for (size_t i = 0; i < clients.size(); ++i) clients[i]->Deliver();
}

// ---- the background thread --------------------------------------------------

void HttpClient::Run() {
    const CurlLibrary& c = *curl_;
    CURLM* multi = static_cast<CURLM*>(multi_);
    // Owns the jobs in transfer. Moving a unique_ptr leaves the Job where it is, so the pointers
    // given to libcurl for the body and the error text stay valid.
    std::map<CURL*, std::unique_ptr<Job>> running;

    // Takes the job over and frees it on return, after the lock is released; only the id and the
    // response pass to the other side.
    auto finish = [&](std::unique_ptr<Job> job, HttpResponse response) {
        std::lock_guard lock(mutex_);
        finished_.push_back({job->id, std::move(response)});
        finishedChanged_.notify_all();
    };
    auto describe = [](const Job& job) { return job.request.method + " " + job.request.url + ": "; };

    auto start = [&](std::unique_ptr<Job> job) {
        const HttpRequest& r = job->request;
        // The comparison is exact, so "get" is refused too.
        if (r.method != "GET" && r.method != "POST") {
            HttpResponse response;
            response.error = HttpError::BadRequest;
            response.errorText = describe(*job) + "the method is not GET or POST";
            finish(std::move(job), std::move(response));
            return;
        }
        CURL* easy = c.easy_init();
        job->easy = easy;
        c.easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        c.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are not followed: a 302 comes back as the response itself, with no error since
        // it is below 400.
        c.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        c.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        c.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps libcurl from using signals for its timeouts, which does not work well in a process
        // with several threads.
        c.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        c.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
        c.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
        // Stops a response whose announced length is over the cap before its body is read; one
        // without a length is caught by Job::Write.
        c.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxResponseBytes));
        c.easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
        c.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        c.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Job::Write);
        c.easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
        c.easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
        c.easy_setopt(easy, CURLOPT_PRIVATE, job.get());
        if (r.method == "POST") {
            c.easy_setopt(easy, CURLOPT_POST, 1L);
            // An explicit size lets the body hold zero bytes; otherwise libcurl would measure it
            // with strlen.
            c.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            // libcurl keeps this pointer and does not copy the body, unlike the URL and user agent
            // strings.
            c.easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        }
        // A POST waits for no "100 Continue".
        job->headers = c.slist_append(job->headers, "Expect:");
        // slist_append copies the text, so the temporary string may go; the list itself must last
        // as long as the transfer.
        for (const auto& [name, value] : r.headers)
            job->headers = c.slist_append(job->headers, (name + ": " + value).c_str());
        c.easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);
        if (c.multi_add_handle(multi, easy) != CURLM_OK) {
            HttpResponse response;
            response.error = HttpError::BadRequest;
            response.errorText = describe(*job) + "the request could not be started";
            finish(std::move(job), std::move(response));
            return;
        }
        running.emplace(easy, std::move(job));
    };

    // Kept across wake-ups: an idle client wakes every second and allocates
    // nothing then (a process that forks must never find this thread inside
    // the allocator).
    std::deque<std::unique_ptr<Job>> arrived;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            // arrived is empty here, so the swap leaves an empty queue for Send(). The jobs are
            // started after the lock is released, because start() may call finish(), which takes
            // the same mutex.
            if (!incoming_.empty()) arrived.swap(incoming_);
        }
        for (auto& job : arrived) start(std::move(job));
        arrived.clear();

        int still = 0;
        c.multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* msg = c.multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            // Copied now, since the message is no longer valid once its handle is removed from the
            // multi handle.
            const CURLcode code = msg->data.result;
            auto it = running.find(easy);
            c.multi_remove_handle(multi, easy);
            if (it == running.end()) continue;
            std::unique_ptr<Job> job = std::move(it->second);
            running.erase(it);

            HttpResponse response;
            c.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
            char* type = nullptr;
            c.easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
            // The text belongs to the easy handle, so it is copied before the job is freed; it is
            // null when the server named no type.
            if (type) response.contentType = type;
            response.error = ErrorOf(code, job->overCap);
            // The status counts only if the transfer itself succeeded: a complete 404 is Status,
            // while one cut off halfway keeps its transfer error.
            if (response.error == HttpError::None && response.status >= 400) response.error = HttpError::Status;
            if (response.error == HttpError::TooLarge) {
                response.errorText = describe(*job) + "the response is over " +
                                     std::to_string(options_.maxResponseBytes) + " bytes";
                job->body.clear();
            } else if (response.error == HttpError::Status) {
                response.errorText = describe(*job) + "HTTP status " + std::to_string(response.status);
            } else if (response.error != HttpError::None) {
                // The buffer is empty when libcurl had no details to add; the general text for the
                // code then stands in.
                const std::string detail = job->errorBuffer[0] ? job->errorBuffer : c.easy_strerror(code);
                response.errorText = describe(*job) + HttpErrorName(response.error) + " (" + detail + ")";
            }
            // A partial body is dropped, but the body of an error status is kept, as it often says
            // what went wrong.
            if (response.error != HttpError::None && response.error != HttpError::Status) response.body.clear();
            else response.body = std::move(job->body);
            finish(std::move(job), std::move(response));
        }
        // Sleeps until a socket is ready, a wake-up comes or a second passes. A wake-up sent
        // before the poll begins makes it return at once, so a job queued since the swap does not
        // wait.
        c.multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers still running are given up without a response. Each handle must leave the multi
    // handle before clear() destroys its job, which cleans the handle up.
    for (auto& [easy, job] : running) c.multi_remove_handle(multi, easy);
    running.clear();
}

}  // namespace rf
