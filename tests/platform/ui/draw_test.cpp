// What the UI hands the renderer: quads where the rectangles are, fills,
// nine-slices, canvas-group fades, render textures, and the game's sprites.
#include <cmath>

#include "platform/render/render_texture.h"
#include "tests/platform/ui/ui_fixture.h"

namespace rf::test {
namespace {

class UiDrawTest : public UiFixture {
protected:
    void SetUp() override { canvas = MakeCanvas(); }
    // The image's mesh in screen pixels, drawn alone.
    std::vector<UiVertex> Draw(Image* image) {
        runner.RunFrame();
        std::vector<UiVertex> out;
        for (const UiDrawCommand& c : UiDrawList::Current().commands())
            if (c.texture == (image->sprite ? image->sprite->texture.get() : nullptr))
                out.insert(out.end(), c.vertices.begin(), c.vertices.end());
        return out;
    }
    static float Area(const std::vector<UiVertex>& v) {
        float a = 0;
        for (size_t i = 0; i + 2 < v.size(); i += 3) {
            const glm::vec2 p = v[i + 1].pos - v[i].pos, q = v[i + 2].pos - v[i].pos;
            a += 0.5f * (p.x * q.y - p.y * q.x);  // positive when counter-clockwise
        }
        return a;
    }
    Image* MakeImage(glm::vec2 size, const char* sprite = nullptr) {
        SceneObject* o = MakeRect("Image", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, size);
        Image* image = o->AddComponent<Image>();
        if (sprite) image->sprite = Sprites::Get(sprite);
        return image;
    }
    SceneObject* canvas = nullptr;
};

TEST_F(UiDrawTest, AButtonsQuadCoversItsRectangle) {
    int clicks = 0;
    Button* b = MakeButton("Play", canvas, {0, -600}, {400, 160}, &clicks);
    runner.RunFrame();
    const auto& commands = UiDrawList::Current().commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].texture, b->object().GetComponent<Image>()->sprite->texture.get());
    EXPECT_LT(commands[0].clipRect.z, 0);  // not clipped
    ExpectRectNear(Bounds(commands[0]), {{170, 140}, {200, 80}});
    ExpectRectNear(Bounds(commands[0]), b->object().GetComponent<UiRect>()->screenRect());
    EXPECT_GT(Area(commands[0].vertices), 0);
    EXPECT_NEAR(Area(commands[0].vertices), 200 * 80, 0.5f);
}

TEST_F(UiDrawTest, LaterSiblingsDrawOnTopAndHiddenOnesNotAtAll) {
    Image* back = MakeImage({400, 400});
    back->color = {1, 0, 0, 1};
    Image* front = MakeImage({200, 200});
    front->color = {0, 0, 1, 1};
    Image* hidden = MakeImage({100, 100});
    hidden->color = {0, 1, 0, 1};
    hidden->object().SetActive(false);
    Image* off = MakeImage({100, 100});
    off->color = {0, 1, 0, 1};
    off->SetEnabled(false);
    runner.RunFrame();
    std::vector<glm::vec4> colours;
    for (const UiDrawCommand& c : UiDrawList::Current().commands())
        for (size_t i = 0; i < c.vertices.size(); i += 6) colours.push_back(c.vertices[i].color);
    EXPECT_EQ(colours, (std::vector<glm::vec4>{back->color, front->color}));
}

TEST_F(UiDrawTest, CanvasGroupsMultiplyOpacity) {
    SceneObject* panel = MakeRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
    panel->AddComponent<CanvasGroup>()->alpha = 0.5f;
    SceneObject* inner = MakeRect("Inner", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200});
    inner->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Image* image = inner->AddComponent<Image>();
    image->color = {1, 1, 1, 0.8f};
    runner.RunFrame();
    ASSERT_EQ(UiDrawList::Current().commands().size(), 1u);
    EXPECT_FLOAT_EQ(UiDrawList::Current().commands()[0].vertices[0].color.a, 0.2f);

    // A group that ignores its parents uses only its own alpha.
    inner->GetComponent<CanvasGroup>()->ignoreParentGroups = true;
    runner.RunFrame();
    EXPECT_FLOAT_EQ(UiDrawList::Current().commands()[0].vertices[0].color.a, 0.4f);

    // Fully transparent: nothing to draw.
    panel->GetComponent<CanvasGroup>()->alpha = 0;
    inner->GetComponent<CanvasGroup>()->ignoreParentGroups = false;
    runner.RunFrame();
    EXPECT_TRUE(UiDrawList::Current().commands().empty());
}

// The interactable-only walk a control's state asks for agrees with the
// whole group state, for every mix of groups on the element, its parent and
// its grandparent (interactable or not, ignoring their parents or not,
// enabled or not).
TEST_F(UiDrawTest, GroupInteractableAgreesWithTheGroupState) {
    SceneObject* top = MakeRect("Top", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
    SceneObject* middle = MakeRect("Middle", top, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 300});
    SceneObject* leaf = MakeRect("Leaf", middle, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200});
    CanvasGroup* groups[] = {top->AddComponent<CanvasGroup>(), middle->AddComponent<CanvasGroup>(),
                             leaf->AddComponent<CanvasGroup>(), leaf->AddComponent<CanvasGroup>()};
    // Three settings per group: interactable, ignoreParentGroups, enabled.
    for (int mix = 0; mix < (1 << 12); ++mix) {
        for (int g = 0; g < 4; ++g) {
            groups[g]->interactable = (mix >> (3 * g)) & 1;
            groups[g]->ignoreParentGroups = (mix >> (3 * g + 1)) & 1;
            groups[g]->SetEnabled((mix >> (3 * g + 2)) & 1);
        }
        ASSERT_EQ(GroupInteractableOf(*leaf), GroupStateOf(*leaf).interactable) << "mix " << mix;
        ASSERT_EQ(GroupInteractableOf(*middle), GroupStateOf(*middle).interactable) << "mix " << mix;
    }
}

struct FillCase {
    const char* name;
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    float area;    // share of the rectangle drawn
    glm::vec2 lo;  // bounds of what is drawn, in fractions of the rectangle
    glm::vec2 hi;
};

TEST_F(UiDrawTest, FilledImagesDrawTheirShare) {
    const FillCase cases[] = {
        {"horizontal from the left", Image::FillMethod::Horizontal, 0, true, 0.25f, 0.25f, {0, 0}, {0.25f, 1}},
        {"horizontal from the right", Image::FillMethod::Horizontal, 1, true, 0.25f, 0.25f, {0.75f, 0}, {1, 1}},
        {"vertical from the bottom", Image::FillMethod::Vertical, 0, true, 0.6f, 0.6f, {0, 0}, {1, 0.6f}},
        {"vertical from the top", Image::FillMethod::Vertical, 1, true, 0.6f, 0.6f, {0, 0.4f}, {1, 1}},
        {"radial quarter from the top, clockwise", Image::FillMethod::Radial360, 2, true, 0.25f, 0.25f, {0.5f, 0.5f}, {1, 1}},
        {"radial quarter from the top, anticlockwise", Image::FillMethod::Radial360, 2, false, 0.25f, 0.25f, {0, 0.5f}, {0.5f, 1}},
        {"radial half from the bottom", Image::FillMethod::Radial360, 0, true, 0.5f, 0.5f, {0, 0}, {0.5f, 1}},
        {"radial eighth from the right", Image::FillMethod::Radial360, 1, false, 0.125f, 0.125f, {0.5f, 0.5f}, {1, 1}},
        {"radial full", Image::FillMethod::Radial360, 0, true, 1, 1, {0, 0}, {1, 1}},
        {"empty", Image::FillMethod::Radial360, 0, true, 0, 0, {0, 0}, {0, 0}},
    };
    // 400x200 units = 200x100 pixels, x 170..370, y 430..530.
    Image* image = MakeImage({400, 200}, "coin");
    image->type = Image::Type::Filled;
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->fillClockwise = c.clockwise;
        image->SetFillAmount(c.amount);
        const std::vector<UiVertex> v = Draw(image);
        EXPECT_NEAR(Area(v), c.area * 200 * 100, 1);
        if (v.empty()) continue;
        UiDrawCommand all;
        all.vertices = v;
        const RectF b = Bounds(all);
        ExpectRectNear(b, RectF::FromMinMax(glm::vec2(170, 430) + c.lo * glm::vec2(200, 100),
                                            glm::vec2(170, 430) + c.hi * glm::vec2(200, 100)), 0.05f);
        // Texture coordinates follow the positions (the sprite is not squeezed).
        for (const UiVertex& p : v) {
            const glm::vec2 f = (p.pos - glm::vec2(170, 430)) / glm::vec2(200, 100);
            EXPECT_NEAR(p.uv.x, f.x, 1e-3f);
            EXPECT_NEAR(p.uv.y, 1 - f.y, 1e-3f);
        }
    }
}

TEST_F(UiDrawTest, FillAmountStaysInRange) {
    Image* image = MakeImage({100, 100});
    image->SetFillAmount(1.5f);
    EXPECT_EQ(image->fillAmount(), 1);
    image->SetFillAmount(-2);
    EXPECT_EQ(image->fillAmount(), 0);
    image->SetFillAmount(0.3f);
    image->SetFillAmount(std::nanf(""));
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.3f);
}

TEST_F(UiDrawTest, SlicedPanelsKeepTheirCorners) {
    // 600x300 units = 300x150 pixels; the 24-texel borders are 12 pixels.
    Image* image = MakeImage({600, 300}, "panel_bordered");
    image->type = Image::Type::Sliced;
    std::vector<UiVertex> v = Draw(image);
    ASSERT_EQ(v.size(), 9u * 6u);
    EXPECT_NEAR(Area(v), 300 * 150, 0.5f);
    // The bottom-left corner piece: 12x12 pixels showing the sprite's corner.
    UiDrawCommand corner;
    corner.vertices.assign(v.begin(), v.begin() + 6);
    ExpectRectNear(Bounds(corner), {{120, 405}, {12, 12}});
    EXPECT_NEAR(corner.vertices[0].uv.x, 0, 1e-4f);
    EXPECT_NEAR(corner.vertices[0].uv.y, 1, 1e-4f);
    EXPECT_NEAR(corner.vertices[2].uv.x, 24.0f / 64, 1e-4f);
    EXPECT_NEAR(corner.vertices[2].uv.y, 1 - 24.0f / 64, 1e-4f);

    image->fillCenter = false;
    v = Draw(image);
    EXPECT_EQ(v.size(), 8u * 6u);
}

TEST_F(UiDrawTest, PreserveAspectFitsTheSprite) {
    // The gold medal is 128x160 texels; in a 400x400-unit box it keeps that shape.
    Image* image = MakeImage({400, 400}, "medal_gold");
    image->preserveAspect = true;
    std::vector<UiVertex> v = Draw(image);
    UiDrawCommand all;
    all.vertices = v;
    ExpectRectNear(Bounds(all), {{270 - 80, 380}, {160, 200}});
    image->SetNativeSize();
    runner.RunFrame();
    EXPECT_EQ(image->rectTransform().size(), glm::vec2(128, 160));
}

TEST_F(UiDrawTest, RawImageShowsARenderTexture) {
    RenderTexture target(2, 2);
    // Rows bottom-up as a camera reads them back: red, green / blue, white.
    target.pixels = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu};
    SceneObject* o = MakeRect("Preview", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400});
    RawImage* raw = o->AddComponent<RawImage>();
    raw->texture = &target;
    runner.RunFrame();
    ASSERT_EQ(UiDrawList::Current().commands().size(), 1u);
    const UiDrawCommand& c = UiDrawList::Current().commands()[0];
    ASSERT_NE(c.texture, nullptr);
    EXPECT_EQ(c.texture->width, 2);
    EXPECT_EQ(c.texture->height, 2);
    EXPECT_EQ(c.texture->rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    // The bottom-left corner samples the first row.
    EXPECT_EQ(c.vertices[0].pos, glm::vec2(170, 380));
    EXPECT_EQ(c.vertices[0].uv, glm::vec2(0, 0));
    // A new picture is handed over again on the next frame.
    const uint64_t version = c.texture->version;
    target.pixels[0] = 0xff000000u;
    runner.RunFrame();
    const UiDrawCommand& again = UiDrawList::Current().commands()[0];
    EXPECT_GT(again.texture->version, version);
    EXPECT_EQ(again.texture->rgba[0], 0);
}

TEST(UiDrawList, IsEmptiedWithTheEngine) {
    {
        Engine engine;
        HeadlessRunner runner(engine);
        SceneObject* canvas = CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        SceneObject* o = CreateObject("Image", &canvas->transform());
        o->AddComponent<Image>()->sprite = Sprites::Get("star");
        runner.RunFrame();
        EXPECT_EQ(UiDrawList::Current().commands().size(), 1u);
    }
    // Nothing is left pointing at textures of the objects that are gone.
    EXPECT_TRUE(UiDrawList::Current().commands().empty());
}

// ---- sprites ---------------------------------------------------------------------

glm::vec4 Texel(const Sprite& s, float fx, float fy) {  // fractions from the bottom-left
    const UiTexture& t = *s.texture;
    const int x = std::clamp(static_cast<int>(fx * static_cast<float>(t.width)), 0, t.width - 1);
    const int y = std::clamp(static_cast<int>((1 - fy) * static_cast<float>(t.height)), 0, t.height - 1);
    const uint8_t* p = &t.texels()[(static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)) * 4];
    return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

TEST(UiSprites, EveryNamedSpriteIsDrawn) {
    for (const std::string& name : Sprites::Names()) {
        SCOPED_TRACE(name);
        auto s = Sprites::Get(name);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->texture, nullptr);
        EXPECT_GT(s->texture->id, 0);
        // The texels are painted when first drawn, here when first asked for.
        const std::vector<uint8_t>& texels = s->texture->texels();
        EXPECT_EQ(texels.size(), static_cast<size_t>(s->texture->width * s->texture->height * 4));
        int opaque = 0, clear = 0;
        for (size_t i = 3; i < texels.size(); i += 4) {
            opaque += texels[i] == 255;
            clear += texels[i] == 0;
        }
        EXPECT_GT(opaque, 0);
        if (name != "white") {
            EXPECT_GT(clear, 0);  // shapes have a clear outside
        }
        EXPECT_EQ(Sprites::Get(name), s);        // made once
    }
}

TEST(UiSprites, SpritesLookLikeWhatTheyAre) {
    // Medals: metal in the middle of the disc, ribbon above it.
    const glm::vec4 gold = Texel(*Sprites::Get("medal_gold"), 0.7f, 0.2f);
    const glm::vec4 silver = Texel(*Sprites::Get("medal_silver"), 0.7f, 0.2f);
    const glm::vec4 bronze = Texel(*Sprites::Get("medal_bronze"), 0.7f, 0.2f);
    EXPECT_GT(gold.r, 0.9f);
    EXPECT_LT(gold.b, 0.4f);
    EXPECT_GT(silver.b, 0.7f);
    EXPECT_NEAR(silver.r, silver.b, 0.1f);
    EXPECT_GT(bronze.r, bronze.g + 0.2f);
    EXPECT_EQ(Texel(*Sprites::Get("medal_gold"), 0.29f, 0.89f).a, 1);  // a ribbon strap
    EXPECT_EQ(Texel(*Sprites::Get("medal_gold"), 0.5f, 0.97f).a, 0);   // between the straps
    // The coin is gold through and through.
    const glm::vec4 coin = Texel(*Sprites::Get("coin"), 0.7f, 0.5f);
    EXPECT_GT(coin.r, 0.9f);
    EXPECT_GT(coin.g, 0.6f);
    EXPECT_EQ(Texel(*Sprites::Get("coin"), 0.02f, 0.02f).a, 0);
    // Icons are white shapes: the play triangle points right.
    const auto play = Sprites::Get("play");
    EXPECT_EQ(Texel(*play, 0.4f, 0.5f), glm::vec4(1));
    EXPECT_EQ(Texel(*play, 0.75f, 0.5f).a, 1);
    EXPECT_EQ(Texel(*play, 0.75f, 0.8f).a, 0);
    // The lock has a keyhole through its body.
    const auto lock = Sprites::Get("lock");
    EXPECT_EQ(Texel(*lock, 0.5f, 0.375f).a, 0);
    EXPECT_EQ(Texel(*lock, 0.25f, 0.25f).a, 1);
    EXPECT_EQ(Texel(*lock, 0.5f, 0.69f).a, 0);  // inside the shackle
    // The restart arrow is a ring with a gap.
    const auto restart = Sprites::Get("restart");
    EXPECT_EQ(Texel(*restart, 0.5f, 0.48f).a, 0);   // the middle
    EXPECT_EQ(Texel(*restart, 0.21f, 0.48f).a, 1);  // the ring on the left
    // The frame is a border only; the panel is filled.
    EXPECT_EQ(Texel(*Sprites::Get("frame"), 0.5f, 0.5f).a, 0);
    EXPECT_EQ(Texel(*Sprites::Get("panel"), 0.5f, 0.5f), glm::vec4(1));
    EXPECT_LT(Texel(*Sprites::Get("panel_bordered"), 0.5f, 0.02f).r, 0.3f);  // dark border
    EXPECT_EQ(Texel(*Sprites::Get("panel"), 0.01f, 0.01f).a, 0);           // rounded corner
    EXPECT_EQ(Sprites::Get("panel")->border, glm::vec4(24));
}

TEST(UiSprites, AFillLimitedToItsShapesBoxPaintsTheSameTexels) {
    // A shape's box leaves out only texels it could not cover, wherever the
    // box sits: inside the canvas, over its edges or partly past them, and
    // with fractional corners. The canvas is not square, to catch x and y
    // mixed up, and already painted, to catch blending in another order.
    struct Case {
        const char* what;
        glm::vec2 centre;
        float radius;
    };
    const Case cases[] = {
        {"inside", {20, 17}, 6.5f},   {"at the left and bottom", {3, 2}, 5},   {"at the right and top", {37, 27}, 4},
        {"past two edges", {-2, 31}, 7}, {"bigger than the canvas", {19, 15}, 40}, {"a texel wide", {10.5f, 9.25f}, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpriteCanvas whole(40, 30), boxed(40, 30);
        auto shape = [&](glm::vec2 p) { return Sdf::Circle(p, c.centre, c.radius); };
        auto under = [](glm::vec2 p) { return Sdf::Segment(p, {0, 0}, {40, 30}, 5); };
        for (SpriteCanvas* canvas : {&whole, &boxed}) canvas->Fill({0.2f, 0.4f, 0.9f, 0.7f}, under);
        whole.Fill({0.9f, 0.5f, 0.1f, 0.8f}, shape);
        boxed.Fill({0.9f, 0.5f, 0.1f, 0.8f}, shape, c.centre - c.radius, c.centre + c.radius);
        UiTexture a, b;
        whole.FinishInto(a);
        boxed.FinishInto(b);
        ASSERT_EQ(a.rgba.size(), b.rgba.size());
        size_t differing = 0;
        for (size_t i = 0; i < a.rgba.size(); ++i) differing += a.rgba[i] != b.rgba[i];
        EXPECT_EQ(differing, 0u);
    }
}

TEST(UiSprites, UnknownNameIsReported) {
    LogCapture log;
    EXPECT_EQ(Sprites::Get("no-such-sprite"), nullptr);
    EXPECT_EQ(Sprites::Get("no-such-sprite"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains("no-such-sprite"));
}

}  // namespace
}  // namespace rf::test
