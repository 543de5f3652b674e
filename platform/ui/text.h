// Text: a label drawn from a TrueType font (DejaVu Sans, regular or bold)
// through a shared glyph atlas. Lines break at line feeds and, with
// wrapping, between words (a word longer than the line breaks between
// letters). With `bestFit` the size shrinks from `maxSize` down to
// `minSize` until the text fits its rectangle. A font file that cannot be
// read is reported once, and texts using it draw nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/graphic.h"

namespace rf {

class Font;

struct TextLine {
    size_t begin = 0, end = 0;  // glyph indices into TextLayout::glyphs
    float width = 0;            // canvas units, trailing spaces left out
};

struct TextLayout {
    struct Glyph {
        uint32_t codepoint = 0;
        float advance = 0;  // canvas units
        float kern = 0;     // canvas units, with the previous glyph on the line
    };
    float fontSize = 0;    // canvas units per em
    float lineHeight = 0;  // canvas units
    float ascent = 0;      // canvas units above the baseline
    std::vector<Glyph> glyphs;
    std::vector<TextLine> lines;
    bool brokeWord = false;  // a word had to be split to fit the width
    float width() const;     // the widest line
    float height() const { return lineHeight * static_cast<float>(lines.size()); }
};

class Text : public Graphic {
public:
    enum class FontStyle { Normal, Bold };
    enum class HorizontalOverflow { Wrap, Overflow };
    enum class VerticalOverflow { Truncate, Overflow };

    Text() {
        color = {0.2f, 0.2f, 0.2f, 1};
        // Room for a layout of a few lines made with the text, so that a text
        // first shown in the middle of play is laid out without allocating.
        cache_.glyphs.reserve(64);
        cache_.lines.reserve(8);
    }

    std::string text;  // UTF-8
    FontStyle fontStyle = FontStyle::Normal;
    std::string fontFile;  // a TrueType file; empty: DejaVu Sans of `fontStyle`
    int fontSize = 14;     // canvas units per em
    bool bestFit = false;
    int minSize = 10;  // canvas units, best fit's smallest size
    int maxSize = 40;  // canvas units, best fit's largest size
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
    VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;  // Truncate drops lines that do not fit
    float lineSpacing = 1;  // multiple of the font's line height
    // An outline drawn under the letters, `outlineWidth` canvas units wide
    // (0: none), so a text stays readable over any background.
    glm::vec4 outlineColor{0, 0, 0, 1};
    float outlineWidth = 0;

    // The layout for the current rectangle and settings.
    const TextLayout& CurrentLayout();
    // The size the layout uses: `fontSize`, or the best-fit result.
    int fontSizeUsedForBestFit();
    // Width of the longest line without wrapping; height of the wrapped text
    // at the current width (both at `fontSize`).
    float preferredWidth();
    float preferredHeight();
    // Lines drawn (after truncation).
    int visibleLineCount();
    // False when the font file could not be read.
    bool hasFont();

    void Populate(UiMesh& mesh, const RectF& rect, const UiPopulateContext& context) override;
    float PreferredSize(Axis axis) override;
    void CopyFrom(const SceneComponent& original) override;

private:
    Font* font();
    const TextLayout& LayoutFor(glm::vec2 size);

    // What a layout was made from. Compared field by field, so a frame that
    // asks again for the same layout builds nothing.
    struct LayoutKey {
        std::string text, fontFile;
        FontStyle fontStyle = FontStyle::Normal;
        int fontSize = 0, minSize = 0, maxSize = 0;
        bool bestFit = false;
        HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
        float lineSpacing = 0;
        float width = 0, height = 0;  // the rectangle, to 1/100 of a unit; width -1 for the unwrapped width
        bool hasFont = false;
    };
    bool Matches(const LayoutKey& key, glm::vec2 size, bool layoutSettings, bool hasFont) const;
    void Remember(LayoutKey& key, glm::vec2 size, bool hasFont) const;
    LayoutKey cacheKey_;
    bool cacheValid_ = false;
    TextLayout cache_;
    TextLayout trial_;  // a best fit's trial layouts and the heights asked for, kept with their room
    LayoutKey widthKey_;  // for preferredWidth
    bool widthValid_ = false;
    float width_ = 0;
};

// Lays `text` out at `fontSize` (canvas units); `maxWidth` < 0 means no wrapping.
TextLayout LayoutText(Font& font, const std::string& text, float fontSize, float maxWidth, float lineSpacing);
// The same into `out`, reusing its room: a text that changes to one no
// longer than before is laid out without allocating.
void LayoutTextInto(Font& font, const std::string& text, float fontSize, float maxWidth, float lineSpacing,
                    TextLayout& out);

}  // namespace rf
