/*
 * Plays one film at a time per player, passing it from the main thread to a decoder thread and
 * back. Play() fetches the bytes, StartDecoding() hands them to a thread that fills a short queue,
 * and OnFrame() moves due pictures into the texture and advances the film's clock. The two threads
 * meet only in Decoding, under its mutex. EndDecoding() must join the thread before that state
 * goes, so restarting, stopping, failing, finishing and destruction all pass through it.
 */
#include "platform/video/video_player.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/ui/ui_types.h"
#include "platform/video/video_file.h"

namespace rf {
namespace {

// Bounds the memory decoded pictures take. With four queued, the thread still decodes a fifth and
// holds it until OnFrame() makes room.
constexpr size_t kAhead = 4;  // pictures decoded ahead of the one shown

// Every player alive, for WaitForPictures (main thread only).
std::vector<VideoPlayer*>& Players() {
    static std::vector<VideoPlayer*> players;
    return players;
}

bool IsWebUrl(const std::string& url) {
    auto starts = [&](const char* scheme) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

}  // namespace

// One condition variable serves both directions: the thread waits on it for room or for `stop`,
// and WaitForPicture() waits on it for a picture or the end.
struct VideoPlayer::Decoding {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<VideoFrame> ready;  // guarded by mutex
    bool ended = false;            // guarded by mutex: no more pictures come
    std::string error;             // guarded by mutex
    bool stop = false;             // guarded by mutex
    std::thread thread;

    // Runs on the decoder thread, which alone touches the decoder. A reason from a failed Open()
    // or Next() ends up in `error`; at a plain end of film it stays empty.
    void Run(std::string bytes, int maxWidth, int maxHeight) {
        VideoDecoder decoder;
        std::string why;
        if (decoder.Open(std::move(bytes), maxWidth, maxHeight, &why)) {
            for (;;) {
                VideoFrame frame;
                if (!decoder.Next(frame)) {
                    why = decoder.error();
                    break;
                }
                // Locked only once the picture is decoded, so OnFrame() never waits for decoding
                // work.
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || ready.size() < kAhead; });
                if (stop) return;
                ready.push_back(std::move(frame));
                lock.unlock();
                changed.notify_all();
            }
        }
        {
            // The queue may still hold pictures here, so `ended` alone does not mean the film is
            // over; OnFrame() also needs the queue to be empty.
            std::lock_guard lock(mutex);
            ended = true;
            error = why;
        }
        changed.notify_all();
    }
};

HttpClientOptions VideoPlayer::DefaultFetchOptions() {
    HttpClientOptions o;
    o.connectTimeout = std::chrono::milliseconds(5000);
    o.totalTimeout = std::chrono::milliseconds(20000);
    o.maxResponseBytes = size_t{16} << 20;  // a short promotional film
    return o;
}

VideoPlayer::~VideoPlayer() {
    EndDecoding();
    std::erase(Players(), this);
}

void VideoPlayer::WaitForPictures(std::chrono::milliseconds max) {
    for (VideoPlayer* p : Players()) p->WaitForPicture(max);
}

void VideoPlayer::OnCreate() {
    Players().push_back(this);
    texture_ = std::make_shared<UiTexture>();
    texture_->id = NewUiTextureId();
}

void VideoPlayer::OnDestroyed() {
    EndDecoding();
    client_.reset();  // requests under way are dropped
}

// Sets `stop` under the mutex so the thread cannot miss it between testing its condition and going
// to sleep. The lock is released before the join, since the thread needs it to wake and leave. The
// join lasts until any Open() or Next() under way returns.
void VideoPlayer::EndDecoding() {
    if (!decoding_) return;
    {
        std::lock_guard lock(decoding_->mutex);
        decoding_->stop = true;
    }
    decoding_->changed.notify_all();
    if (decoding_->thread.joinable()) decoding_->thread.join();
    decoding_.reset();
}

// Resumes only while a decoder exists. After the film's end, a failure or a pause during the fetch
// there is none, so the film is fetched again from the start; so it is when already playing.
void VideoPlayer::Play() {
    if (state_ == State::Paused && decoding_) {  // a paused film goes on
        state_ = State::Playing;
        return;
    }
    EndDecoding();
    const uint64_t generation = ++generation_;
    state_ = State::Playing;
    clock_ = 0;
    lastSeconds_ = 0;
    shown_ = 0;
    lastError_.clear();
    if (!IsWebUrl(url)) {
        Fail("only http and https films are played, not \"" + url + "\"");
        return;
    }
    if (!client_) client_ = std::make_unique<HttpClient>(fetchOptions);
    client_->Get(url, [this, generation](const HttpResponse& response) {
        // A pause during the fetch does not drop the answer: decoding starts and the queue fills
        // while the player stays paused.
        if (generation != generation_ || state_ == State::Stopped) return;
        if (!response.ok()) {
            Fail(response.errorText);
            return;
        }
        StartDecoding(response.body);
    });
}

void VideoPlayer::StartDecoding(std::string bytes) {
    // The thread keeps a raw pointer to this state, which holds because EndDecoding() joins before
    // releasing it. The box size is copied now, so later changes to it count from the next
    // decoding.
    decoding_ = std::make_shared<Decoding>();
    Decoding* d = decoding_.get();
    d->thread = std::thread([d, bytes = std::move(bytes), w = maxWidth, h = maxHeight]() mutable {
        d->Run(std::move(bytes), w, h);
    });
}

bool VideoPlayer::WaitForPicture(std::chrono::milliseconds max) {
    if (state_ != State::Playing) return true;
    if (!decoding_) return client_ && client_->pending() > 0 ? client_->WaitForCompletion(max) : true;
    Decoding& d = *decoding_;
    std::unique_lock lock(d.mutex);
    return d.changed.wait_for(lock, max, [&] { return d.ended || !d.ready.empty(); });
}

void VideoPlayer::Pause() {
    if (state_ == State::Playing) state_ = State::Paused;
}

// Raising the generation turns a fetch still under way into a stale one, even if Play() follows
// before it answers.
void VideoPlayer::Stop() {
    EndDecoding();
    ++generation_;
    state_ = State::Stopped;
    clock_ = 0;
    shown_ = 0;
    texture_->width = texture_->height = 0;
    texture_->rgba.clear();
    ++texture_->version;
}

void VideoPlayer::Fail(const std::string& why) {
    lastError_ = why;
    Log::Error("VideoPlayer: " + why);
    EndDecoding();
    // Set before the event, so a listener that calls Play() again does not have its new state
    // overwritten.
    state_ = State::Paused;
    errorReceived.Invoke();
}

void VideoPlayer::OnFrame() {
    if (state_ != State::Playing || !decoding_) return;
    Decoding& d = *decoding_;
    const uint64_t before = shown_;
    bool newPicture = false, ended = false;
    std::string error;
    {
        std::lock_guard lock(d.mutex);
        // Suppose the shown picture is at 1.00 s with a step of 0.04 and the queue is empty: a
        // 0.10 s frame from clock 1.00 gives `next` 1.10, but the clock is held at 1.04 until the
        // decoder delivers.
        const double next = clock_ + Time::unscaledDeltaTime();
        // The first picture shows as soon as it is decoded.
        while (!d.ready.empty() && (shown_ == 0 || d.ready.front().seconds <= next)) {
            VideoFrame& f = d.ready.front();
            // The gap between the last two pictures stands in for the length of the last one, both
            // for holding the clock and for timing the end.
            if (shown_ > 0 && f.seconds > lastSeconds_) frameStep_ = f.seconds - lastSeconds_;
            lastSeconds_ = f.seconds;
            texture_->width = f.width;
            texture_->height = f.height;
            texture_->rgba.swap(f.rgba);
            d.ready.pop_front();
            ++shown_;
            newPicture = true;
        }
        ended = d.ended && d.ready.empty();
        error = d.error;
        // Behind the decoder: the film's clock waits on the picture shown.
        clock_ = ended || !d.ready.empty() ? next : std::min(next, lastSeconds_ + frameStep_);
        if (shown_ == 0) clock_ = 0;
    }
    if (newPicture) {
        ++texture_->version;
        d.changed.notify_all();
        if (before == 0) prepareCompleted.Invoke();
    }
    if (ended) {
        if (shown_ == 0) {
            Fail(error.empty() ? "the film has no pictures" : error);
            return;
        }
        // The last picture keeps its full time: at 2.00 s with a step of 0.04, the film ends once
        // the clock reaches 2.04. An error after some pictures counts as an end, not as a failure.
        if (clock_ >= lastSeconds_ + frameStep_) {
            if (!error.empty()) Log::Warning("VideoPlayer: " + error + "; the film ends there");
            EndDecoding();
            state_ = State::Paused;
            loopPointReached.Invoke();
        }
    }
}

}  // namespace rf
