#include "platform/video/ffmpeg_libraries.h"

#include <memory>
#include <mutex>

#include "platform/core/shared_library.h"

namespace rf {
namespace {

struct Loader {
    std::mutex mutex;
    std::vector<std::string> names;  // empty: the defaults
    bool tried = false;              // guarded by mutex: `table` and `why` are the answer
    const FfmpegLibraries* table = nullptr;
    std::string why;
    // Every table made, kept for the process: a decoder may hold one while
    // a test asks again.
    std::vector<std::unique_ptr<FfmpegLibraries>> kept;
};

Loader& TheLoader() {
    static Loader loader;
    return loader;
}

// Opens the four libraries and takes every function; null with `why` set.
std::unique_ptr<FfmpegLibraries> Open(const std::vector<std::string>& names, std::string& why) {
    enum { util, codec, format, scale, kCount };
    if (names.size() != kCount) {
        why = "four library names are needed";
        return nullptr;
    }
    SharedLibrary libraries[kCount];
    for (int i = 0; i < kCount; ++i)
        if (!libraries[i].Open(names[static_cast<size_t>(i)].c_str(), &why)) return nullptr;
    auto table = std::make_unique<FfmpegLibraries>();
#define RF_FFMPEG_FIND(library, name) \
    if (!libraries[library].Find(table->name, #name, &why)) return nullptr;
    RF_FFMPEG_FUNCTIONS(RF_FFMPEG_FIND)
#undef RF_FFMPEG_FIND
    // FFmpeg's own console lines stay quiet: every failure reaches the game
    // as one line with its reason.
    table->av_log_set_level(AV_LOG_QUIET);
    return table;
}

}  // namespace

std::vector<std::string> FfmpegLibraries::DefaultNames() {
    return {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
            "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)};
}

const FfmpegLibraries* FfmpegLibraries::Get(std::string* why) {
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.mutex);
    if (!loader.tried) {
        loader.tried = true;
        std::string reason;
        std::unique_ptr<FfmpegLibraries> table = Open(loader.names.empty() ? DefaultNames() : loader.names, reason);
        loader.table = table.get();
        if (table) loader.kept.push_back(std::move(table));
        else loader.why = "the game cannot play films: " + reason;
    }
    if (!loader.table && why) *why = loader.why;
    return loader.table;
}

void FfmpegLibraries::UseNamesForTesting(std::vector<std::string> names) {
    Loader& loader = TheLoader();
    std::lock_guard lock(loader.mutex);
    loader.names = std::move(names);
    loader.tried = false;
    loader.table = nullptr;
    loader.why.clear();
}

}  // namespace rf
