// Texts: line breaks, wrapping, best fit, alignment, and what reaches the
// draw list; a missing font is reported once and draws nothing.
#include "platform/ui/font.h"
#include "tests/platform/ui/ui_fixture.h"

namespace rf::test {
namespace {

// Fixture for labels on one canvas. Tests either ask a Text for its layout directly, with no frame
// run, or run a frame and read the quads that reached the draw list.
class UiTextTest : public UiFixture {
protected:
    void SetUp() override {
        // The base constructor has already chosen 540x960; this replaces it with the canvas's
        // reference size, so one canvas unit is one pixel and rectangle sizes compare directly
        // with screen positions. No teardown is needed, because the base destructor restores the
        // size saved before either change.
        Input::SetScreenSize(1080, 1920);
        canvas = MakeCanvas();
    }
    // Labels all start centred on the canvas, so a second one has to be moved if the two are not
    // to overlap. The default size of 40 is what the line-break widths and the last best-fit check
    // rely on.
    Text* MakeText(const std::string& content, glm::vec2 size, int fontSize = 40) {
        SceneObject* o = MakeRect("Label", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
        Text* t = o->AddComponent<Text>();
        t->text = content;
        t->fontSize = fontSize;
        return t;
    }
    // Quads of the glyph atlas in the draw list.
    std::vector<RectF> GlyphQuads() {
        // The result describes the last frame that ran, so a test that changes a text must run a
        // frame before calling this.
        std::vector<RectF> out;
        for (const UiDrawCommand& c : UiDrawList::Current().commands()) {
            if (c.texture != &Font::Atlas()) continue;
            // A glyph is two triangles, six vertices in a row. Writing the test as i + 6 <= size
            // keeps a shorter remainder from being read past its end.
            for (size_t i = 0; i + 6 <= c.vertices.size(); i += 6) {
                // Bounds() takes a whole draw command, so the six vertices are wrapped in a
                // temporary one.
                UiDrawCommand quad;
                quad.vertices.assign(c.vertices.begin() + static_cast<std::ptrdiff_t>(i),
                                     c.vertices.begin() + static_cast<std::ptrdiff_t>(i + 6));
                out.push_back(Bounds(quad));
            }
        }
        return out;
    }
    SceneObject* canvas = nullptr;
};

TEST_F(UiTextTest, TheDejaVuFontsAreThere) {
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        Font* f = Font::Load(Font::DefaultPath(bold));
        ASSERT_NE(f, nullptr);
        EXPECT_GT(f->Ascent(100), 80);
        // Descent is measured upwards from the baseline, so room below it is negative.
        EXPECT_LT(f->Descent(100), -10);
        EXPECT_GT(f->Advance('W', 100), f->Advance('i', 100));
    }
}

struct LineCase {
    const char* name;
    const char* text;
    float width;  // of the rectangle, canvas units
    Text::HorizontalOverflow overflow;
    // Expected lines with their trailing spaces removed.
    std::vector<std::string> lines;
};

TEST_F(UiTextTest, LinesBreakAtLineFeedsAndBetweenWords) {
    // The widths are chosen for size 40. Three W's fit in 130 units and a fourth does not, so
    // eight of them split 3, 3 and 2. An empty text still counts as one empty line.
    const LineCase cases[] = {
        {"one line", "12X", 1000, Text::HorizontalOverflow::Wrap, {"12X"}},
        {"line feed", "12X\nGreat!", 1000, Text::HorizontalOverflow::Wrap, {"12X", "Great!"}},
        {"wrapped between words", "one two three", 130, Text::HorizontalOverflow::Wrap, {"one", "two", "three"}},
        {"two words on a line", "one two three", 230, Text::HorizontalOverflow::Wrap, {"one two", "three"}},
        {"overflow keeps one line", "one two three", 130, Text::HorizontalOverflow::Overflow, {"one two three"}},
        {"long word split", "WWWWWWWW", 130, Text::HorizontalOverflow::Wrap, {"WWW", "WWW", "WW"}},
        {"empty", "", 100, Text::HorizontalOverflow::Wrap, {""}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Text* t = MakeText(c.text, {c.width, 1000});
        t->horizontalOverflow = c.overflow;
        const TextLayout& L = t->CurrentLayout();
        std::vector<std::string> lines;
        for (const TextLine& line : L.lines) {
            std::string s;
            // The glyphs of a line are the half-open range begin to end. Narrowing a codepoint to
            // char loses nothing here because the cases are plain ASCII.
            for (size_t k = line.begin; k < line.end; ++k) s += static_cast<char>(L.glyphs[k].codepoint);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            lines.push_back(s);
            // Overflowing text may be wider than its rectangle, so its limit is a number too large
            // to matter.
            EXPECT_LE(line.width, c.overflow == Text::HorizontalOverflow::Wrap ? c.width + 1e-3f : 1e9f);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(UiTextTest, BestFitShrinksALongTextToItsRectangle) {
    Text* t = MakeText("Landing on the horse wins the level, then it gallops off", {400, 120});
    t->bestFit = true;
    t->minSize = 10;
    t->maxSize = 80;
    // Strictly below 80 proves that the text did shrink, and it keeps used + 1 within the allowed
    // sizes for the comparison further down.
    const int used = t->fontSizeUsedForBestFit();
    EXPECT_LT(used, 80);
    EXPECT_GE(used, 10);
    const TextLayout& L = t->CurrentLayout();
    EXPECT_LE(L.height(), 120 + 1e-3f);
    EXPECT_LE(L.width(), 400 + 1e-3f);
    // A size at which a word has to be split does not count as fitting, even if the lines stay
    // inside the rectangle.
    EXPECT_FALSE(L.brokeWord);
    EXPECT_EQ(t->visibleLineCount(), static_cast<int>(L.lines.size()));
    // One size more would not fit.
    Font* f = Font::Load(Font::DefaultPath(false));
    const TextLayout bigger = LayoutText(*f, t->text, static_cast<float>(used + 1), 400, 1);
    EXPECT_TRUE(bigger.height() > 120 || bigger.brokeWord);

    // A short text keeps the largest size; one that cannot fit gets the smallest.
    t->text = "GO";
    EXPECT_EQ(t->fontSizeUsedForBestFit(), 80);
    // Without a space this is a single word, far wider than 400 units even at size 10. It would be
    // broken at any allowed size, so the smallest is the answer.
    t->text = std::string(400, 'W');
    EXPECT_EQ(t->fontSizeUsedForBestFit(), 10);
    // Without best fit the size stays as set.
    t->bestFit = false;
    EXPECT_EQ(t->fontSizeUsedForBestFit(), 40);
}

TEST_F(UiTextTest, TextDrawsOneQuadPerVisibleGlyphInsideItsRectangle) {
    Text* t = MakeText("3 flips", {600, 100}, 60);
    t->alignment = TextAnchor::MiddleCenter;
    t->color = {1, 0.5f, 0, 1};
    runner.RunFrame();
    const std::vector<RectF> quads = GlyphQuads();
    ASSERT_EQ(quads.size(), 6u);  // the space draws nothing
    const RectF box = t->rectTransform().screenRect();
    // Grows to the union of all quads, starting from a real one so that no artificial starting
    // value can widen it.
    RectF ink = quads[0];
    for (const RectF& q : quads) {
        EXPECT_GT(q.size.x, 0);
        EXPECT_GT(q.size.y, 0);
        ink = RectF::FromMinMax(glm::min(ink.min, q.min), glm::max(ink.max(), q.max()));
    }
    EXPECT_GE(ink.min.x, box.min.x);
    EXPECT_LE(ink.max().x, box.max().x);
    EXPECT_GE(ink.min.y, box.min.y);
    EXPECT_LE(ink.max().y, box.max().y);
    // Centred: as much room on the left as on the right, within a few pixels.
    EXPECT_NEAR(ink.min.x - box.min.x, box.max().x - ink.max().x, 6);
    // Colour and the glyphs' coverage in the atlas.
    const UiDrawCommand* glyphs = nullptr;
    for (const UiDrawCommand& c : UiDrawList::Current().commands())
        if (c.texture == &Font::Atlas()) glyphs = &c;
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->vertices[0].color, t->color);
    const UiTexture& atlas = Font::Atlas();
    ASSERT_EQ(atlas.format, UiTextureFormat::Coverage);
    int inked = 0;
    // Coverage runs from 0 to 255, so this counts the texels that are more than half covered.
    for (uint8_t c : atlas.coverage) inked += c > 128;
    EXPECT_GT(inked, 50);
}

// An outline draws the letters in the outline colour around them first, then
// the letters on top, so a text reads over any background.
TEST_F(UiTextTest, AnOutlineRingsEveryLetterUnderneath) {
    Text* t = MakeText("Wow", {600, 100}, 60);
    t->color = {1, 0.85f, 0.2f, 1};
    runner.RunFrame();
    // The letters without an outline are the reference for both the copy count and the positions
    // checked below.
    const std::vector<RectF> plain = GlyphQuads();
    ASSERT_EQ(plain.size(), 3u);
    t->outlineColor = {0, 0, 0, 1};
    t->outlineWidth = 5;
    runner.RunFrame();
    const std::vector<RectF> outlined = GlyphQuads();
    // The outline is made of further copies of the whole text, so the count stays a multiple of
    // three. More than 12 quads then means at least 15, five for each letter.
    ASSERT_EQ(outlined.size() % plain.size(), 0u);
    ASSERT_GT(outlined.size(), plain.size() * 4);
    const UiDrawCommand* glyphs = nullptr;
    for (const UiDrawCommand& c : UiDrawList::Current().commands())
        if (c.texture == &Font::Atlas()) glyphs = &c;
    ASSERT_NE(glyphs, nullptr);
    // Outline first, the letters last and where they were without it.
    EXPECT_EQ(glyphs->vertices.front().color, t->outlineColor);
    EXPECT_EQ(glyphs->vertices.back().color, t->color);
    for (size_t i = 0; i < plain.size(); ++i) {
        // The letters are the last three quads; with 15 in all, i runs over indices 12 to 14.
        const RectF& q = outlined[outlined.size() - plain.size() + i];
        EXPECT_NEAR(q.min.x, plain[i].min.x, 0.01f);
        EXPECT_NEAR(q.min.y, plain[i].min.y, 0.01f);
    }
    // The outline reaches about its width beyond the letters on every side.
    RectF ink = outlined[0], letters = plain[0];
    for (const RectF& q : outlined) ink = RectF::FromMinMax(glm::min(ink.min, q.min), glm::max(ink.max(), q.max()));
    for (const RectF& q : plain)
        letters = RectF::FromMinMax(glm::min(letters.min, q.min), glm::max(letters.max(), q.max()));
    // The outline width is in canvas units and the quads are in pixels, so it is multiplied by the
    // canvas scale, which is 1 on this screen.
    const float px = 5 * t->rectTransform().rootCanvas()->scaleFactor;
    EXPECT_NEAR(letters.min.x - ink.min.x, px, 0.5f);
    EXPECT_NEAR(ink.max().y - letters.max().y, px, 0.5f);
}

TEST_F(UiTextTest, AlignmentMovesTheInk) {
    struct Case {
        TextAnchor anchor;
        const char* edge;  // the side the ink touches
    };
    const Case cases[] = {{TextAnchor::UpperLeft, "left"}, {TextAnchor::MiddleRight, "right"}, {TextAnchor::LowerCenter, "bottom"}};
    Text* t = MakeText("Hi", {800, 400}, 80);
    // One label is realigned for each case, and the frame run in the loop rebuilds its quads
    // before they are measured.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        t->alignment = c.anchor;
        runner.RunFrame();
        const RectF box = t->rectTransform().screenRect();
        const std::vector<RectF> quads = GlyphQuads();
        ASSERT_EQ(quads.size(), 2u);
        // Gaps between the ink and the box. Screen y grows upwards, so the bottom edge is the
        // smallest y.
        const float left = std::min(quads[0].min.x, quads[1].min.x) - box.min.x;
        const float right = box.max().x - std::max(quads[0].max().x, quads[1].max().x);
        const float bottom = std::min(quads[0].min.y, quads[1].min.y) - box.min.y;
        const std::string edge = c.edge;
        if (edge == "left") {
            EXPECT_LT(left, 15);
        }
        if (edge == "right") {
            EXPECT_LT(right, 15);
        }
        if (edge == "bottom") {
            EXPECT_LT(bottom, 40);  // the descender room stays below the baseline
            EXPECT_NEAR(left, right, 6);
        }
    }
}

TEST_F(UiTextTest, TruncationDropsLinesThatDoNotFit) {
    Text* t = MakeText("one\ntwo\nthree", {600, 100}, 40);
    // Two lines take 93.2 of the 100 units; a third would need 139.8.
    EXPECT_EQ(t->visibleLineCount(), 2);  // 46.6 units a line
    t->verticalOverflow = Text::VerticalOverflow::Overflow;
    EXPECT_EQ(t->visibleLineCount(), 3);
}

TEST_F(UiTextTest, PreferredSizeMeasuresTheText) {
    Text* t = MakeText("Shop", {10, 10}, 50);
    Font* f = Font::Load(Font::DefaultPath(false));
    float expected = 0;
    for (char c : std::string("Shop")) expected += f->Advance(static_cast<uint32_t>(c), 50);
    // The rectangle is just 10 units wide, so this also shows that the preferred width ignores
    // wrapping. The preferred height below does depend on the current width.
    EXPECT_NEAR(t->preferredWidth(), expected, 3);
    EXPECT_NEAR(LayoutUtility::GetPreferredWidth(t->rectTransform()), t->preferredWidth(), 1e-3f);
    // Wrapped at 10 units, every letter takes a line.
    EXPECT_NEAR(t->preferredHeight(), 4 * t->CurrentLayout().lineHeight, 1e-3f);
}

TEST_F(UiTextTest, NonAsciiTextIsDecoded) {
    // The bytes c3 97 give U+00D7 and e2 98 85 give U+2605. The literal is split after \x97
    // because a hex escape would otherwise swallow the digit 2; the b after \xff is split off for
    // the same reason.
    EXPECT_EQ(DecodeUtf8("x\xc3\x97" "2 \xe2\x98\x85"), (std::vector<uint32_t>{'x', 0xd7, '2', ' ', 0x2605}));
    // A byte that cannot start a character becomes U+FFFD, and a sequence cut off by the end of
    // the text gives one for each of its bytes.
    EXPECT_EQ(DecodeUtf8("a\xff" "b\xe2\x98"), (std::vector<uint32_t>{'a', 0xfffd, 'b', 0xfffd, 0xfffd}));
    Text* t = MakeText("3\xc3\x97", {600, 100});
    runner.RunFrame();
    EXPECT_EQ(GlyphQuads().size(), 2u);
    (void)t;
}

TEST_F(UiTextTest, TheGlyphAtlasGrowsUntilEveryGlyphIsDrawn) {
    // Far more large glyphs than the atlas first has rows for.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<Text*> texts;
    for (int size : {150, 170}) {
        Text* t = MakeText(alphabet, {20000, 400}, size);
        t->horizontalOverflow = Text::HorizontalOverflow::Overflow;
        texts.push_back(t);
    }
    texts[1]->object().GetComponent<UiRect>()->SetAnchoredPosition({0, 500});
    runner.RunFrames(8);
    const std::vector<RectF> quads = GlyphQuads();
    // 62 characters at two sizes make 124 quads.
    ASSERT_EQ(quads.size(), 2 * alphabet.size());
    // Every quad samples inked texels of the atlas as it now is.
    const UiTexture& atlas = Font::Atlas();
    EXPECT_GE(atlas.height, 1024);
    // One byte per texel, which the row times width plus column index below depends on.
    EXPECT_EQ(atlas.coverage.size(), static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height));
    for (const UiDrawCommand& c : UiDrawList::Current().commands()) {
        if (c.texture != &atlas) continue;
        for (size_t i = 0; i + 6 <= c.vertices.size(); i += 6) {
            // Texture coordinates lie between 0 and 1, so starting from the opposite ends lets the
            // first vertex set both bounds.
            glm::vec2 lo(1), hi(0);
            for (size_t k = i; k < i + 6; ++k) {
                lo = glm::min(lo, c.vertices[k].uv);
                hi = glm::max(hi, c.vertices[k].uv);
            }
            // These bounds also protect the loop below, which turns the coordinates into indices
            // of the coverage array.
            ASSERT_GE(lo.x, 0);
            ASSERT_GE(lo.y, 0);
            ASSERT_LE(hi.x, 1);
            ASSERT_LE(hi.y, 1);
            int ink = 0;
            // Coordinates are fractions of the atlas size: 0.25 is row 256 when the height is
            // 1024. A quad still carrying coordinates from a smaller atlas would land on other
            // rows, which the ink count is there to notice.
            for (int y = static_cast<int>(lo.y * atlas.height); y < static_cast<int>(hi.y * atlas.height); ++y)
                for (int x = static_cast<int>(lo.x * atlas.width); x < static_cast<int>(hi.x * atlas.width); ++x)
                    ink += atlas.coverage[static_cast<size_t>(y) * static_cast<size_t>(atlas.width) + static_cast<size_t>(x)] > 128;
            EXPECT_GT(ink, 20) << "quad " << i / 6;
        }
    }
}

TEST_F(UiTextTest, MissingFontIsReportedOnceAndDrawsNothing) {
    LogCapture log;
    Text* broken = MakeText("Coins: 12", {400, 100});
    broken->fontFile = "/nonexistent/rodeo-ui-test/NoSuchFont.ttf";
    Text* fine = MakeText("ok", {400, 100});
    fine->object().GetComponent<UiRect>()->SetAnchoredPosition({0, 300});
    runner.RunFrames(3);
    EXPECT_FALSE(broken->hasFont());
    EXPECT_EQ(broken->preferredWidth(), 0);
    // Three frames have run, yet there is one error. The count covers every error logged so far,
    // so it has to be checked before the next label adds its own.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "/nonexistent/rodeo-ui-test/NoSuchFont.ttf"));
    // Only the other label's two glyphs are drawn.
    EXPECT_EQ(GlyphQuads().size(), 2u);

    // A file that is there but is no font says so.
    Text* garbage = MakeText("x", {100, 100});
    // A readable text file, so the failure comes from its contents and not from a missing path.
    garbage->fontFile = RF_CONTENT_DIR "/../CMakeLists.txt";
    runner.RunFrames(2);
    EXPECT_FALSE(garbage->hasFont());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "is not a TrueType font"));
}

}  // namespace
}  // namespace rf::test
