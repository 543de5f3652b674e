// The soft-currency skin shop's scene as drawn: the worn rider on its stand
// above the open shop screen, and a picture of it (soft_shop.png in the
// build folder) for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/offscreen.h"
#include "platform/render/png.h"
#include "tests/shop/soft_shop_rig.h"

namespace rf {
namespace {

class SoftShopSceneTest : public test::SoftShopTestBase {
protected:
    static constexpr int kWidth = 540, kHeight = 960;
    // Pixels (rows bottom first) within `tolerance` of `color`, in a band of rows.
    static int CountNear(const std::vector<uint8_t>& px, glm::vec3 color, int rowFrom, int rowTo, int tolerance = 40) {
        int n = 0;
        for (int y = rowFrom; y < rowTo; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
                const glm::vec3 c(px[i], px[i + 1], px[i + 2]);
                const glm::vec3 d = glm::abs(c - color * 255.0f);
                n += d.x < static_cast<float>(tolerance) && d.y < static_cast<float>(tolerance) &&
                     d.z < static_cast<float>(tolerance);
            }
        return n;
    }
};

TEST_F(SoftShopSceneTest, TheWornRiderStandsAboveTheOpenShop) {
    KeyValueStore::SetInt("SoftCurrencie", 1200);
    OwnAll({"morvel_02", "female_wench", "govenor"});
    KeyValueStore::SetInt("activatedPageIndex", 1);
    KeyValueStore::SetInt("activatedScinIndex", 2);
    VuvavevAzi::adsEnabled = true;  // the reward button shows
    Input::SetScreenSize(kWidth, kHeight);
    Open(60);
    std::string error;
    std::vector<uint8_t> px;
    if (!RenderToPixels(kWidth, kHeight, &px, &error)) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    EXPECT_TRUE(WritePng(std::string(RF_BINARY_DIR) + "/soft_shop.png", kWidth, kHeight, px, &error)) << error;

    // The lower part: the shop screen's cream panel; the upper part: the
    // governor's grey suit on the stand, and no panel over him.
    const int lower = CountNear(px, {1, 0.97f, 0.9f}, 0, kHeight / 2, 20);
    EXPECT_GT(lower, kWidth * kHeight / 20) << "the open shop screen";
    const int suit = CountNear(px, {0.4f, 0.42f, 0.48f}, kHeight * 6 / 10, kHeight, 45);
    EXPECT_GT(suit, 300) << "the worn skin's figure";
}

TEST_F(SoftShopSceneTest, TheRandomUnlockLightsTheSkinsItSweepsOver) {
    KeyValueStore::SetInt("SoftCurrencie", 500);
    Input::SetScreenSize(kWidth, kHeight);
    Open(60);
    shop()->randomButton.Get()->Click();
    runner.RunFrames(3);
    std::string error;
    std::vector<uint8_t> px;
    if (!RenderToPixels(kWidth, kHeight, &px, &error)) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
    EXPECT_TRUE(WritePng(std::string(RF_BINARY_DIR) + "/soft_shop_sweep.png", kWidth, kHeight, px, &error)) << error;
    // The first candidate's button is lit in gold, the others are not.
    EXPECT_GT(CountNear(px, {1, 0.9f, 0.4f}, 0, kHeight / 2, 25), 2000) << "a lit button";
    // The skin won is worn, and stars fly out of its button.
    ASSERT_TRUE(runner.RunUntil([&] { return worn().second > 0; }, 240));
    runner.RunFrames(12);
    ASSERT_TRUE(RenderToPixels(kWidth, kHeight, &px, &error)) << error;
    EXPECT_TRUE(WritePng(std::string(RF_BINARY_DIR) + "/soft_shop_won.png", kWidth, kHeight, px, &error)) << error;
    int flying = 0;
    for (Transform* t : look(0, worn().second).transform().children())
        flying += t->object().name() == "Star" && t->object().activeSelf();
    EXPECT_EQ(flying, 10);
    RunSeconds(1);
    ASSERT_TRUE(RenderToPixels(kWidth, kHeight, &px, &error)) << error;
    EXPECT_LT(CountNear(px, {1, 0.9f, 0.4f}, 0, kHeight / 2, 25), 200) << "the sweep is over";
}

}  // namespace
}  // namespace rf
