/*
 * Loads TrueType fonts, measures text in pixels and rasterises glyphs with stb_truetype into one
 * coverage texture that every font shares. Font::Load opens a path once and keeps the result;
 * Rasterize then looks in the font's own glyph table and, on a miss, packs a place in the atlas
 * and draws the coverage there. When the atlas runs out of room, packing stops until BeginFrame
 * makes the texture taller or empties it. Emptying raises the atlas generation, by which each font
 * learns that its stored rectangles no longer hold.
 */
#include "platform/ui/font.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "platform/core/log.h"
#include "platform/ui/ui_types.h"

namespace rf {

namespace {
constexpr int kAtlasWidth = 1024;          // texels
constexpr int kAtlasStartHeight = 256;     // texels; grows by doubling as glyphs need room
constexpr int kAtlasMaxHeight = 4096;      // texels
constexpr int kGlyphPadding = 1;           // texels between glyphs

// Packs glyphs left to right on shelves: shelfX is the next free column, shelfY the top of the
// current shelf, and shelfHeight its tallest glyph so far, which decides where the next shelf
// starts.
struct GlyphAtlas {
    UiTexture texture;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    // Once set, every Pack fails until BeginFrame has made room.
    bool full = false;
    uint64_t generation = 1;  // bumped when emptied

    GlyphAtlas() {
        texture.id = NewUiTextureId();
        texture.width = kAtlasWidth;
        texture.height = kAtlasStartHeight;
        texture.format = UiTextureFormat::Coverage;
        texture.coverage.assign(static_cast<size_t>(kAtlasWidth) * kAtlasStartHeight, 0);
        texture.version = 1;
    }
    // Gives the top left texel for a w by h glyph, with a blank texel before it on both axes. On
    // an empty atlas a 20 by 30 glyph lands at (1, 1) and shelfX becomes 21; the next one starts
    // at x 22, leaving column 21 blank.
    bool Pack(int w, int h, int& x, int& y) {
        if (full) return false;
        if (shelfX + w + kGlyphPadding > texture.width) {
            shelfY += shelfHeight + kGlyphPadding;
            shelfX = 0;
            shelfHeight = 0;
        }
        if (w + kGlyphPadding > texture.width || shelfY + h + kGlyphPadding > texture.height) {
            full = true;
            return false;
        }
        x = shelfX + kGlyphPadding;
        y = shelfY + kGlyphPadding;
        shelfX += w + kGlyphPadding;
        shelfHeight = std::max(shelfHeight, h);
        return true;
    }
};

GlyphAtlas& TheAtlas() {
    static GlyphAtlas atlas;
    return atlas;
}
}  // namespace

// A font file's bytes, mapped read-only: only the tables that glyph lookups
// touch are ever read into memory. Read into a buffer where it cannot be
// mapped.
class FontBytes {
public:
    FontBytes() = default;
    // Not copyable, since two owners of one mapping would both unmap it.
    FontBytes(const FontBytes&) = delete;
    FontBytes& operator=(const FontBytes&) = delete;
    ~FontBytes() {
        if (mapped_) munmap(mapped_, size_);
    }
    // False when the file cannot be read.
    bool Open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
                void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
                if (p != MAP_FAILED) {
                    mapped_ = p;
                    size_ = static_cast<size_t>(st.st_size);
                }
            }
            ::close(fd);
            // The mapping outlives the closed descriptor. An empty or irregular file was never
            // mapped and goes on to the stream below.
            if (mapped_) return true;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        copy_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        size_ = copy_.size();
        // True even when no bytes were read; Load turns such a file away by its size.
        return true;
    }
    const unsigned char* data() const { return mapped_ ? static_cast<const unsigned char*>(mapped_) : copy_.data(); }
    size_t size() const { return size_; }

private:
    void* mapped_ = nullptr;
    size_t size_ = 0;
    std::vector<unsigned char> copy_;
};

// The glyphs a font has rasterised, by codepoint and pixel size: a table of
// fixed room made with the font, so that a glyph met for the first time (a
// text growing or shrinking on screen meets a new size every frame) is kept
// without allocating. When it is three quarters full it starts empty again
// (its glyphs are rasterised anew when next drawn).
class GlyphTable {
public:
    static constexpr size_t kSlots = 2048;  // a power of two
    GlyphTable() : slots_(kSlots) {}
    // Probes linearly from the home slot to the key or the first empty slot. The search ends
    // because Insert keeps a quarter of the slots empty.
    Font::GlyphImage* Find(uint64_t key) {
        for (size_t i = Home(key);; i = (i + 1) & (kSlots - 1)) {
            if (slots_[i].key == kEmpty) return nullptr;
            if (slots_[i].key == key) return &slots_[i].glyph;
        }
    }
    // The key must not be in the table yet. The reference points into a slot that a later Insert
    // may clear and overwrite, so copy the glyph to keep it longer.
    Font::GlyphImage& Insert(uint64_t key, const Font::GlyphImage& glyph) {
        // 1536 of the 2048 slots may be used; the insert after that empties the table first.
        if (used_ + 1 > kSlots * 3 / 4) clear();
        size_t i = Home(key);
        while (slots_[i].key != kEmpty) i = (i + 1) & (kSlots - 1);
        slots_[i] = {key, glyph};
        ++used_;
        return slots_[i].glyph;
    }
    void clear() {
        for (Slot& s : slots_) s.key = kEmpty;
        used_ = 0;
    }

private:
    // No real key equals this: a 32-bit codepoint shifted by 16 fills at most 48 bits.
    static constexpr uint64_t kEmpty = ~uint64_t{0};
    struct Slot {
        uint64_t key = kEmpty;
        Font::GlyphImage glyph;
    };
    // The shift leaves the top 11 bits of the product, 0 to 2047, which just covers kSlots. A
    // larger table needs a smaller shift, or the added slots are never a home.
    static size_t Home(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 53) & (kSlots - 1); }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

struct Font::Impl {
    // `info` keeps a pointer into these bytes, so they must live as long as it does.
    FontBytes data;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units
    GlyphTable glyphs;
    // Atlas generation the table's glyphs belong to; 0 matches no atlas, so the first Rasterize
    // syncs it.
    uint64_t generation = 0;
    // Pixels per font unit, with `size` as pixels per em: at 2048 units per em and size 32 the
    // scale is 1/64, so an advance of 1024 units is 16 pixels.
    float Scale(float size) const { return stbtt_ScaleForMappingEmToPixels(&info, size); }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

const std::string& Font::DefaultPath(bool bold) {
#if defined(__EMSCRIPTEN__)
    // The page carries its own subset of DejaVu Sans (the characters the game draws).
    static const std::string regular = "/fonts/DejaVuSans.ttf";
    static const std::string boldFace = "/fonts/DejaVuSans-Bold.ttf";
#else
    static const std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static const std::string boldFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
#endif
    return bold ? boldFace : regular;
}

// The returned font belongs to the static map and stays there; callers must not delete it.
Font* Font::Load(const std::string& path) {
    static std::map<std::string, std::unique_ptr<Font>> loaded;
    if (auto it = loaded.find(path); it != loaded.end()) return it->second.get();
    auto impl = std::make_unique<Impl>();
    const bool readable = impl->data.Open(path);
    std::unique_ptr<Font> font;
    if (!readable) {
        Log::Error("font file \"" + path + "\" cannot be read: texts using it draw nothing");
    } else if (impl->data.size() < 12 || stbtt_GetFontOffsetForIndex(impl->data.data(), 0) < 0 ||
               !stbtt_InitFont(&impl->info, impl->data.data(), stbtt_GetFontOffsetForIndex(impl->data.data(), 0))) {
        Log::Error("font file \"" + path + "\" is not a TrueType font: texts using it draw nothing");
    } else {
        stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
        font = std::make_unique<Font>(std::move(impl));
    }
    Font* raw = font.get();
    // A failure is stored as null too, so a bad path is logged once and not tried again.
    loaded[path] = std::move(font);
    return raw;
}

float Font::Ascent(float size) const { return static_cast<float>(impl_->ascent) * impl_->Scale(size); }
float Font::Descent(float size) const { return static_cast<float>(impl_->descent) * impl_->Scale(size); }
float Font::LineGap(float size) const { return static_cast<float>(impl_->lineGap) * impl_->Scale(size); }

float Font::Advance(uint32_t codepoint, float size) const {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&impl_->info, static_cast<int>(codepoint), &advance, &bearing);
    return static_cast<float>(advance) * impl_->Scale(size);
}

float Font::Kerning(uint32_t left, uint32_t right, float size) const {
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(left), static_cast<int>(right))) *
           impl_->Scale(size);
}

namespace {
long long g_rasterized = 0;
}

long long Font::RasterizedGlyphs() { return g_rasterized; }

const Font::GlyphImage& Font::Rasterize(uint32_t codepoint, int pixelSize) {
    static const GlyphImage notReady{};
    GlyphAtlas& atlas = TheAtlas();
    // Must come before the lookup: after the atlas was emptied, stored rectangles would show other
    // glyphs' texels.
    if (impl_->generation != atlas.generation) {
        impl_->glyphs.clear();
        impl_->generation = atlas.generation;
    }
    // Codepoint above, pixel size in the low 16 bits: 0x41 at size 32 gives 0x410020.
    const uint64_t key = (static_cast<uint64_t>(codepoint) << 16) | static_cast<uint64_t>(pixelSize & 0xffff);
    if (const GlyphImage* found = impl_->glyphs.Find(key)) return *found;

    const float scale = impl_->Scale(static_cast<float>(pixelSize));
    // Counted before packing, so blank glyphs and attempts that find no room count as well.
    ++g_rasterized;
    GlyphImage g;
    stbtt_GetCodepointBitmapBox(&impl_->info, static_cast<int>(codepoint), scale, scale, &g.x0, &g.y0, &g.x1, &g.y1);
    const int w = g.x1 - g.x0, h = g.y1 - g.y0;
    // A glyph without ink, such as a space, takes no atlas room but is still stored as ready.
    if (w > 0 && h > 0) {
        int x = 0, y = 0;
        // Not stored, so the glyph is tried again on the next call and succeeds once BeginFrame
        // has made room.
        if (!atlas.Pack(w, h, x, y)) return notReady;
        // The glyph's coverage goes straight into its place in the atlas.
        UiTexture& t = atlas.texture;
        unsigned char* at = &t.coverage[static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)];
        // The stride is the atlas width, so each glyph row lands one texture row below the last.
        stbtt_MakeCodepointBitmap(&impl_->info, at, w, h, t.width, scale, scale, static_cast<int>(codepoint));
        ++t.version;
        g.atlasRect = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    }
    g.ready = true;
    return impl_->glyphs.Insert(key, g);
}

const UiTexture& Font::Atlas() { return TheAtlas().texture; }

// Makes room only if a Pack failed since the last call. Growing keeps stored rectangles valid;
// emptying does not, so rectangles taken earlier must be fetched again through Rasterize.
void Font::BeginFrame() {
    GlyphAtlas& atlas = TheAtlas();
    if (!atlas.full) return;
    atlas.full = false;
    UiTexture& t = atlas.texture;
    if (t.height < kAtlasMaxHeight) {
        // New rows go below the old ones, so packed glyphs keep their texels.
        t.height *= 2;
        // Only the height grows: texels are found at y * width + x, so a new width would misplace
        // every packed glyph.
        t.coverage.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height), 0);
    } else {
        std::fill(t.coverage.begin(), t.coverage.end(), 0);
        atlas.shelfX = atlas.shelfY = atlas.shelfHeight = 0;
        // Each font drops its table when it next rasterises and sees the new number.
        ++atlas.generation;
    }
    ++t.version;
}

std::vector<uint32_t> DecodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    DecodeUtf8Into(text, out);
    return out;
}

void DecodeUtf8Into(const std::string& text, std::vector<uint32_t>& out) {
    out.clear();
    // Each byte yields at most one codepoint, so this room suffices.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t extra = 0;
        uint32_t cp = c;
        // The lead byte's high bits give the number of continuation bytes, and its low bits start
        // the codepoint. For C3 A9, extra is 1 and cp starts as 3; adding 0x29 makes (3 << 6) |
        // 0x29 = 0xE9.
        if (c < 0x80) {
            extra = 0;
        } else if ((c >> 5) == 0x6) {
            extra = 1;
            cp = c & 0x1fu;
        } else if ((c >> 4) == 0xe) {
            extra = 2;
            cp = c & 0x0fu;
        } else if ((c >> 3) == 0x1e) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            // A stray continuation byte or an impossible lead byte becomes one replacement
            // character.
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
        bool ok = i + extra < n;
        for (size_t k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc >> 6) != 0x2) ok = false;
            cp = (cp << 6) | (cc & 0x3fu);
        }
        if (!ok) {
            out.push_back(0xfffd);
            // Skips only the lead byte, so a valid character after a broken sequence survives: E2
            // 41 gives U+FFFD, then A.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
}

}  // namespace rf
