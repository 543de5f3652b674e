#include "platform/http/http_client.h"

#include <curl/curl.h>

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
    return "unknown";
}

namespace {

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

void EnsureCurlAndFrameService() {
    static const bool once = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        Engine::RegisterFrameService({&HttpClient::DeliverAll});
        return true;
    }();
    (void)once;
}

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
    uint64_t id = 0;
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    size_t cap = 0;
    bool overCap = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Job() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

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
    EnsureCurlAndFrameService();
    multi_ = curl_multi_init();
    Clients().push_back(this);
    thread_ = std::thread([this] { Run(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    thread_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    std::erase(Clients(), this);
}

void HttpClient::SetDefaultHeader(std::string name, std::string value) {
    for (auto& [n, v] : defaultHeaders_) {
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
    job->id = nextId_++;
    job->cap = options_.maxResponseBytes;
    // The default headers first, then the request's own (which win).
    HttpHeaders merged;
    for (const auto& h : defaultHeaders_) {
        const bool replaced = std::any_of(request.headers.begin(), request.headers.end(),
                                          [&](const auto& r) { return SameName(r.first, h.first); });
        if (!replaced) merged.push_back(h);
    }
    for (auto& h : request.headers) merged.push_back(std::move(h));
    request.headers = std::move(merged);
    job->request = std::move(request);
    callbacks_.emplace_back(job->id, std::move(done));
    ++pending_;
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(job));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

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
    return finishedChanged_.wait_for(lock, max, [this] { return !finished_.empty(); });
}

HttpClient& HttpClient::Shared() {
    std::unique_ptr<HttpClient>& slot = SharedSlot();
    if (!slot) slot = std::make_unique<HttpClient>();
    return *slot;
}

void HttpClient::ResetShared() { SharedSlot().reset(); }

bool HttpClient::SharedExists() { return SharedSlot() != nullptr; }

void HttpClient::DeliverAll() {
    std::vector<HttpClient*>& clients = Clients();
    for (size_t i = 0; i < clients.size(); ++i) clients[i]->Deliver();
}

// ---- the background thread --------------------------------------------------

void HttpClient::Run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    std::map<CURL*, std::unique_ptr<Job>> running;

    auto finish = [&](std::unique_ptr<Job> job, HttpResponse response) {
        std::lock_guard lock(mutex_);
        finished_.push_back({job->id, std::move(response)});
        finishedChanged_.notify_all();
    };
    auto describe = [](const Job& job) { return job.request.method + " " + job.request.url + ": "; };

    auto start = [&](std::unique_ptr<Job> job) {
        const HttpRequest& r = job->request;
        if (r.method != "GET" && r.method != "POST") {
            HttpResponse response;
            response.error = HttpError::BadRequest;
            response.errorText = describe(*job) + "the method is not GET or POST";
            finish(std::move(job), std::move(response));
            return;
        }
        CURL* easy = curl_easy_init();
        job->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxResponseBytes));
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Job::Write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, job.get());
        if (r.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        }
        // A POST waits for no "100 Continue".
        job->headers = curl_slist_append(job->headers, "Expect:");
        for (const auto& [name, value] : r.headers)
            job->headers = curl_slist_append(job->headers, (name + ": " + value).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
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
            if (!incoming_.empty()) arrived.swap(incoming_);
        }
        for (auto& job : arrived) start(std::move(job));
        arrived.clear();

        int still = 0;
        curl_multi_perform(multi, &still);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            auto it = running.find(easy);
            curl_multi_remove_handle(multi, easy);
            if (it == running.end()) continue;
            std::unique_ptr<Job> job = std::move(it->second);
            running.erase(it);

            HttpResponse response;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
            char* type = nullptr;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
            if (type) response.contentType = type;
            response.error = ErrorOf(code, job->overCap);
            if (response.error == HttpError::None && response.status >= 400) response.error = HttpError::Status;
            if (response.error == HttpError::TooLarge) {
                response.errorText = describe(*job) + "the response is over " +
                                     std::to_string(options_.maxResponseBytes) + " bytes";
                job->body.clear();
            } else if (response.error == HttpError::Status) {
                response.errorText = describe(*job) + "HTTP status " + std::to_string(response.status);
            } else if (response.error != HttpError::None) {
                const std::string detail = job->errorBuffer[0] ? job->errorBuffer : curl_easy_strerror(code);
                response.errorText = describe(*job) + HttpErrorName(response.error) + " (" + detail + ")";
            }
            if (response.error != HttpError::None && response.error != HttpError::Status) response.body.clear();
            else response.body = std::move(job->body);
            finish(std::move(job), std::move(response));
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, job] : running) curl_multi_remove_handle(multi, easy);
    running.clear();
}

}  // namespace rf
