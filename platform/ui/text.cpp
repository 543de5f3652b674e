/*
 * Turns a string into lines of measured glyphs, and those lines into textured quads.
 * LayoutTextInto measures the code points and then breaks them into lines. LayoutFor runs it for a
 * given rectangle, searching over font sizes under best fit, and keeps the result in cache_ until
 * the key built from the settings stops matching. Drawing and line counting read that cached
 * layout, while the preferred sizes are measured in trial_ and so leave it intact. A layout
 * reference handed out points into cache_, so the next layout made there changes what it shows.
 */
#include "platform/ui/text.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/font.h"

namespace rf {

namespace {
constexpr float kFitSlack = 1e-3f;  // canvas units of rounding a fit may exceed by

// Kerning belongs to a pair, so the first glyph's is left out: advances 10 and 8 with kerns 2 and
// -1 give 10 - 1 + 8 = 17.
float RawWidth(const std::vector<TextLayout::Glyph>& g, size_t b, size_t e) {
    float w = 0;
    for (size_t k = b; k < e; ++k) w += (k > b ? g[k].kern : 0) + g[k].advance;
    return w;
}

// Only the end is trimmed: leading spaces still count, and a line of nothing but spaces has width
// 0.
float TrimmedWidth(const std::vector<TextLayout::Glyph>& g, size_t b, size_t e) {
    while (e > b && g[e - 1].codepoint == ' ') --e;
    return RawWidth(g, b, e);
}
}  // namespace

float TextLayout::width() const {
    float w = 0;
    for (const TextLine& l : lines) w = std::max(w, l.width);
    return w;
}

TextLayout LayoutText(Font& font, const std::string& text, float fontSize, float maxWidth, float lineSpacing) {
    TextLayout L;
    LayoutTextInto(font, text, fontSize, maxWidth, lineSpacing, L);
    return L;
}

// Works in two passes: the first stores advances and kerning, the second walks the glyphs and
// breaks a line as late as it can. The last line is pushed after the loop, so an empty text still
// gives one empty line and the height of one line.
void LayoutTextInto(Font& font, const std::string& text, float fontSize, float maxWidth, float lineSpacing,
                    TextLayout& L) {
    L.glyphs.clear();
    L.lines.clear();
    // Room for a text of a few words from the first layout on.
    if (L.glyphs.capacity() == 0) L.glyphs.reserve(std::max<size_t>(64, 2 * text.size()));
    if (L.lines.capacity() == 0) L.lines.reserve(8);
    L.brokeWord = false;
    L.fontSize = fontSize;
    L.ascent = font.Ascent(fontSize);
    L.lineHeight = (font.Ascent(fontSize) - font.Descent(fontSize) + font.LineGap(fontSize)) * lineSpacing;
    uint32_t prev = 0;
    static std::vector<uint32_t> codepoints;  // kept: decoding allocates nothing once it has room
    DecodeUtf8Into(text, codepoints);
    for (uint32_t cp : codepoints) {
        // A carriage return leaves no glyph and does not become `prev`, so CR LF breaks the line
        // just once.
        if (cp == '\r') continue;
        TextLayout::Glyph g;
        g.codepoint = cp;
        // A line feed stays among the glyphs with no advance, and the line ranges step over its
        // index. No kerning is taken across it.
        if (cp != '\n') {
            g.advance = font.Advance(cp, fontSize);
            if (prev && prev != '\n') g.kern = font.Kerning(prev, cp, fontSize);
        }
        L.glyphs.push_back(g);
        prev = cp;
    }
    const auto& g = L.glyphs;
    auto push = [&](size_t b, size_t e) { L.lines.push_back({b, e, TrimmedWidth(g, b, e)}); };
    const size_t n = g.size();
    size_t lineStart = 0;
    float x = 0;
    // SIZE_MAX stands for no space seen yet on the current line.
    size_t lastSpace = SIZE_MAX;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t cp = g[k].codepoint;
        if (cp == '\n') {
            push(lineStart, k);
            lineStart = k + 1;
            x = 0;
            lastSpace = SIZE_MAX;
            continue;
        }
        float w = (k > lineStart ? g[k].kern : 0) + g[k].advance;
        // Spaces never cause a break; they may hang over the edge, as the stored width leaves them
        // out. With advances of 10, no kerning and maxWidth 35, "aa bbb" reaches 30 after the
        // space, and the first b would make 40. The line "aa" is pushed with width 20 and b starts
        // the next one at x = 0.
        if (maxWidth >= 0 && cp != ' ' && k > lineStart && x + w > maxWidth + kFitSlack) {
            if (lastSpace != SIZE_MAX && lastSpace >= lineStart) {
                // Break after the last space; the word moves down.
                push(lineStart, lastSpace);
                lineStart = lastSpace + 1;
                while (lineStart < k && g[lineStart].codepoint == ' ') ++lineStart;
                lastSpace = SIZE_MAX;
                x = RawWidth(g, lineStart, k);
                w = (k > lineStart ? g[k].kern : 0) + g[k].advance;
            }
            // Tested again because a word moved down may still be too wide. Requiring k >
            // lineStart leaves at least one glyph on a line, so a width of 0 gives one letter per
            // line. With advances of 10 and maxWidth 25, "aaaa" splits into "aa" and "aa".
            if (k > lineStart && x + w > maxWidth + kFitSlack) {
                // The word alone is wider than the line: split it.
                L.brokeWord = true;
                push(lineStart, k);
                lineStart = k;
                x = 0;
                w = g[k].advance;
            }
        }
        if (cp == ' ') lastSpace = k;
        x += w;
    }
    push(lineStart, n);
}

// ---- Text ------------------------------------------------------------------------------

Font* Text::font() { return Font::Load(fontFile.empty() ? Font::DefaultPath(fontStyle == FontStyle::Bold) : fontFile); }

bool Text::hasFont() { return font() != nullptr; }

// `layoutSettings` adds the fields that matter only to a layout in a rectangle. The unwrapped
// width depends on none of them, so its key is compared without them. Sizes are compared in
// hundredths: 120.004 and 120 both round to 12000 and share a layout.
bool Text::Matches(const LayoutKey& k, glm::vec2 size, bool layoutSettings, bool hasFont) const {
    if (k.text != text || k.fontFile != fontFile || k.fontStyle != fontStyle || k.fontSize != fontSize ||
        k.lineSpacing != lineSpacing || k.hasFont != hasFont)
        return false;
    if (!layoutSettings) return true;
    return k.bestFit == bestFit && k.minSize == minSize && k.maxSize == maxSize &&
           k.horizontalOverflow == horizontalOverflow && k.width == std::round(size.x * 100) &&
           k.height == std::round(size.y * 100);
}

// Must store each field that Matches compares, rounded the same way, or a changed setting would
// keep showing the old layout.
void Text::Remember(LayoutKey& k, glm::vec2 size, bool hasFont) const {
    // Field by field, so that the key's strings keep their room.
    k.text = text;
    k.fontFile = fontFile;
    k.fontStyle = fontStyle;
    k.fontSize = fontSize;
    k.minSize = minSize;
    k.maxSize = maxSize;
    k.bestFit = bestFit;
    k.horizontalOverflow = horizontalOverflow;
    k.lineSpacing = lineSpacing;
    k.width = std::round(size.x * 100);
    k.height = std::round(size.y * 100);
    k.hasFont = hasFont;
}

// Having a font is part of the key, so the empty layout kept while there is none is replaced once
// the font loads.
const TextLayout& Text::LayoutFor(glm::vec2 size) {
    Font* f = font();
    if (cacheValid_ && Matches(cacheKey_, size, true, f != nullptr)) return cache_;
    Remember(cacheKey_, size, f != nullptr);
    cacheValid_ = true;
    if (!f) {
        cache_ = {};
        return cache_;
    }
    // Without wrapping the width passed is -1, which turns breaking off. A negative rectangle
    // width is raised to 0 so that it is not taken for that.
    const float maxWidth = horizontalOverflow == HorizontalOverflow::Wrap ? std::max(0.0f, size.x) : -1;
    if (!bestFit) {
        LayoutTextInto(*f, text, static_cast<float>(std::max(0, fontSize)), maxWidth, lineSpacing, cache_);
        return cache_;
    }
    // A split word counts as not fitting, so best fit shrinks the text before it breaks words. The
    // width test matters mainly without wrapping, where no line is ever broken to the width.
    auto fits = [&](const TextLayout& L) {
        return !L.brokeWord && L.width() <= size.x + kFitSlack && L.height() <= size.y + kFitSlack;
    };
    // Swapped limits are put in order, and no size below 1 is tried.
    const int lo = std::max(1, std::min(minSize, maxSize));
    const int hi = std::max(lo, std::max(minSize, maxSize));
    LayoutTextInto(*f, text, static_cast<float>(hi), maxWidth, lineSpacing, cache_);
    if (!fits(cache_)) {
        // The largest size that fits, or the smallest allowed.
        int a = lo, b = hi - 1, found = lo;
        // Binary search, taking it that a smaller size fits wherever a larger one does. With
        // limits 10 and 40 and 23 the largest that fits, 40 fails first, then 24 fails, 16, 20, 22
        // and 23 fit, and 23 is kept. If none fits, `found` stays at the lower limit.
        while (a <= b) {
            const int m = (a + b) / 2;
            LayoutTextInto(*f, text, static_cast<float>(m), maxWidth, lineSpacing, trial_);
            if (fits(trial_)) {
                found = m;
                a = m + 1;
            } else {
                b = m - 1;
            }
        }
        LayoutTextInto(*f, text, static_cast<float>(found), maxWidth, lineSpacing, cache_);
    }
    return cache_;
}

const TextLayout& Text::CurrentLayout() { return LayoutFor(rectTransform().rect().size); }

int Text::fontSizeUsedForBestFit() {
    if (!bestFit || !hasFont()) return fontSize;
    return static_cast<int>(std::lround(CurrentLayout().fontSize));
}

// Cached under its own key, as layouts ask for it often with nothing changed. It measures at
// `fontSize` even under best fit.
float Text::preferredWidth() {
    Font* f = font();
    if (!f) return 0;
    if (widthValid_ && Matches(widthKey_, {}, false, true)) return width_;
    LayoutTextInto(*f, text, static_cast<float>(std::max(0, fontSize)), -1, lineSpacing, trial_);
    width_ = trial_.width();
    Remember(widthKey_, {}, true);
    widthValid_ = true;
    return width_;
}

// Measured anew on each call, since the height depends on the current width when wrapping.
float Text::preferredHeight() {
    Font* f = font();
    if (!f) return 0;
    const float maxWidth = horizontalOverflow == HorizontalOverflow::Wrap ? std::max(0.0f, rectTransform().rect().size.x) : -1;
    LayoutTextInto(*f, text, static_cast<float>(std::max(0, fontSize)), maxWidth, lineSpacing, trial_);
    return trial_.height();
}

float Text::PreferredSize(Axis axis) { return axis == Axis::Horizontal ? preferredWidth() : preferredHeight(); }

int Text::visibleLineCount() {
    const glm::vec2 size = rectTransform().rect().size;
    const TextLayout& L = LayoutFor(size);
    const int all = static_cast<int>(L.lines.size());
    // Only whole lines count: a height of 50 with lines of 20 shows 2. The slack keeps a line that
    // misses by rounding alone.
    if (verticalOverflow == VerticalOverflow::Overflow || L.lineHeight <= 0) return all;
    return std::min(all, static_cast<int>(std::floor((size.y + kFitSlack) / L.lineHeight)));
}

void Text::Populate(UiMesh& mesh, const RectF& rect, const UiPopulateContext& context) {
    Font* f = font();
    if (!f || text.empty()) return;
    const TextLayout& L = LayoutFor(rect.size);
    if (L.fontSize <= 0) return;
    const int shown = visibleLineCount();
    // Glyphs are rasterized at their size on screen and scaled back to canvas units: size 14 at
    // 1.5 pixels per unit gives 21-pixel glyphs, each pixel 14/21 of a unit. Beyond 512 pixels the
    // image is enlarged instead.
    const int pixelSize = std::clamp(static_cast<int>(std::lround(L.fontSize * context.pixelsPerUnit)), 1, 512);
    const float unitsPerPixel = L.fontSize / static_cast<float>(pixelSize);
    const UiTexture& atlas = Font::Atlas();
    mesh.texture = &atlas;
    const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
    const glm::vec2 align = AnchorFraction(alignment);
    const float blockHeight = L.lineHeight * static_cast<float>(shown);
    // y grows upwards. In a rectangle from 0 to 100 with a block 40 high, `top` is 100 for an
    // alignment of 1, 70 for 0.5 and 40 for 0.
    const float top = rect.min.y + blockHeight + (rect.size.y - blockHeight) * align.y;
    const glm::vec4 c = finalColor();
    // The outline is the letters drawn first in the outline colour, shifted
    // around a circle; then the letters themselves on top.
    auto emit = [&](glm::vec2 shift, glm::vec4 colour) {
        for (int i = 0; i < shown; ++i) {
            const TextLine& line = L.lines[static_cast<size_t>(i)];
            const float baseline = top - L.ascent - L.lineHeight * static_cast<float>(i) + shift.y;
            float x = rect.min.x + (rect.size.x - line.width) * align.x + shift.x;
            for (size_t k = line.begin; k < line.end; ++k) {
                const TextLayout::Glyph& g = L.glyphs[k];
                // Adds up as RawWidth does; otherwise the line would not match the width it was
                // aligned by.
                if (k > line.begin) x += g.kern;
                if (g.codepoint != ' ') {
                    const Font::GlyphImage& img = f->Rasterize(g.codepoint, pixelSize);
                    if (img.ready && img.atlasRect.z > 0) {
                        // Image rows count downwards from the baseline, so the lower corner uses
                        // y1 and takes the bottom edge of the atlas rectangle.
                        const glm::vec2 lo{x + static_cast<float>(img.x0) * unitsPerPixel,
                                           baseline - static_cast<float>(img.y1) * unitsPerPixel};
                        const glm::vec2 hi{x + static_cast<float>(img.x1) * unitsPerPixel,
                                           baseline - static_cast<float>(img.y0) * unitsPerPixel};
                        const glm::vec4 r = img.atlasRect;
                        mesh.AddQuad(lo, hi, {r.x / aw, (r.y + r.w) / ah}, {(r.x + r.z) / aw, r.y / ah}, colour);
                    }
                }
                x += g.advance;
            }
        }
    };
    if (outlineWidth > 0 && outlineColor.a > 0) {
        // Multiplied by the letters' alpha, so the outline fades along with them.
        const glm::vec4 oc{outlineColor.r, outlineColor.g, outlineColor.b, outlineColor.a * c.a};
        constexpr int kSteps = 12;
        for (int s = 0; s < kSteps; ++s) {
            const float a = 6.28318531f * static_cast<float>(s) / kSteps;
            emit(glm::vec2(std::cos(a), std::sin(a)) * outlineWidth, oc);
        }
    }
    emit({0, 0}, c);
}

// The cached layouts are not copied; the keys, compared on the next use, tell whether this text's
// own still hold.
void Text::CopyFrom(const SceneComponent& original) {
    Graphic::CopyFrom(original);
    const auto& o = static_cast<const Text&>(original);
    text = o.text;
    fontStyle = o.fontStyle;
    fontFile = o.fontFile;
    fontSize = o.fontSize;
    bestFit = o.bestFit;
    minSize = o.minSize;
    maxSize = o.maxSize;
    alignment = o.alignment;
    horizontalOverflow = o.horizontalOverflow;
    verticalOverflow = o.verticalOverflow;
    lineSpacing = o.lineSpacing;
    outlineColor = o.outlineColor;
    outlineWidth = o.outlineWidth;
}

}  // namespace rf
