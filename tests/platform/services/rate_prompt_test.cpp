// The rate-the-game pop-up: forced up once however often it is asked for,
// stars chosen by tapping, "Rate" only after a star, and "Not now".
#include <gtest/gtest.h>

#include "platform/services/device.h"
#include "platform/services/rate_prompt.h"
#include "platform/store/key_value_store.h"
#include "tests/platform/ui/ui_fixture.h"

namespace rf::test {
namespace {

// Asks for the rating card, taps its buttons through Click and reads the outcome from the
// key-value store. The store and the shown count are static, so the fixture opens a fresh
// in-memory store and resets the count for each test, then closes the store. A frame is run after
// showing or closing the card, before its state is checked.
class RatePromptTest : public UiFixture {
protected:
    RatePromptTest() {
        KeyValueStore::OpenInMemory();
        RatePopup::ResetCount();
    }
    ~RatePromptTest() override { KeyValueStore::Close(); }
};

TEST_F(RatePromptTest, AForcedPromptIsOneCardWithFiveStars) {
    RatePopup::ForceShow();
    RatePopup::ForceShow();
    runner.RunFrame();
    EXPECT_EQ(RatePopup::shownCount(), 2) << "every request is counted";
    EXPECT_EQ(engine.FindObjectsOfType<RatePrompt>().size(), 1u) << "one card at a time";
    RatePrompt* prompt = RatePrompt::Current();
    ASSERT_NE(prompt, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_NE(prompt->star(i), nullptr);
    const RectF card = RectOf(prompt->object().FindDescendant("Card")).screenRect();
    EXPECT_NEAR(card.center().x, 270, 1);
    EXPECT_NEAR(card.center().y, 480, 1);
}

TEST_F(RatePromptTest, TheStarsAreKeptOnlyWhenThePlayerRates) {
    struct Case {
        int star;  // tapped, 1..5; 0 for none
        bool rate;  // "Rate" rather than "Not now"
        int stored;
    };
    // The middle case clicks Rate while it is disabled, which must neither store nor close. The
    // last drops the five chosen stars.
    for (const Case& c : {Case{4, true, 4}, Case{0, true, 0}, Case{5, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.star) + (c.rate ? " then Rate" : " then Not now"));
        // Otherwise the 4 stored by the first case would still be there when the next expects 0.
        KeyValueStore::DeleteAll();
        RatePrompt* prompt = RatePrompt::Show();
        runner.RunFrame();
        EXPECT_FALSE(prompt->rateButton()->IsInteractable()) << "no rating before a star";
        // Cases count stars from 1 but star() from 0: a 4 clicks star(3).
        if (c.star) prompt->star(c.star - 1)->Click();
        EXPECT_EQ(prompt->stars(), c.star);
        (c.rate ? prompt->rateButton() : prompt->laterButton())->Click();
        runner.RunFrame();
        const bool closes = !c.rate || c.star > 0;
        EXPECT_EQ(RatePrompt::Current() == nullptr, closes);
        EXPECT_EQ(KeyValueStore::GetInt(RatePrompt::kStarsKey, 0), c.stored);
        // Rate without a star leaves the card up, so it is dismissed here to let the next case
        // start with a new one.
        if (!closes) {
            prompt->laterButton()->Click();
            runner.RunFrame();
        }
    }
}

}  // namespace
}  // namespace rf::test
