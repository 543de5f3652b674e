// Watched transforms count the edits that change them, by kind, and only
// while they are watched: what a reader (the UI's layout) keeps beside the
// counts holds while they stay.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/engine.h"
#include "platform/headless/headless.h"

namespace rf {
namespace {

// Each test makes an edit on a transform and compares two running totals, place edits and turn
// edits, read before and after it. The totals belong to Transform as a whole and not to one
// object, so only their difference says anything. A frame is run after the set-up, before watching
// starts or the first reading is taken, so that the edits of building the scene stay out of the
// result. The first test covers edits that count within the call itself; the second covers ends
// that are carried out later, by the frame.
class WatchTest : public ::testing::Test {
protected:
    Engine engine;
    HeadlessRunner runner{engine};
};

// Has no behaviour of its own: it gives the edits a component to add, find, disable and destroy.
struct Marker : SceneComponent {};

// The counts an edit adds: places (position, children, activeness,
// components) and turns (rotation, scale).
struct Counts {
    uint64_t place = 0;
    uint64_t turn = 0;
    bool operator==(const Counts&) const = default;
};
// Reads both totals at one moment; they grow across cases, so callers subtract an earlier reading
// or compare with one.
Counts Now() { return {Transform::watchedPlaceEdits(), Transform::watchedTurnEdits()}; }

TEST_F(WatchTest, EachEditOfAWatchedTransformCountsByKind) {
    using Edit = std::function<void(SceneObject& watched, SceneObject& other)>;
    struct Case {
        const char* name;
        uint8_t watch;
        Edit edit;
        Counts added;
    };
    // The watch value is a set of bits. With the place bit alone a turn adds nothing, which the
    // "watched for places only" case holds.
    const uint8_t place = Transform::kWatchPlace;
    const uint8_t both = Transform::kWatchPlace | Transform::kWatchTurn;
    // Every case starts with a new object that has one Marker, so setting position 0 or scale 1
    // writes the value already there and must add nothing.
    const Case cases[] = {
        {"moved", place, [](SceneObject& w, SceneObject&) { w.transform().SetLocalPosition({1, 2, 0}); }, {1, 0}},
        {"moved in world space", place, [](SceneObject& w, SceneObject&) { w.transform().SetPosition({1, 2, 0}); },
         {1, 0}},
        {"set where it is", both, [](SceneObject& w, SceneObject&) { w.transform().SetLocalPosition({0, 0, 0}); },
         {0, 0}},
        {"turned, watched for places only", place,
         [](SceneObject& w, SceneObject&) { w.transform().SetLocalEulerAngles({0, 0, 30}); }, {0, 0}},
        {"turned", both, [](SceneObject& w, SceneObject&) { w.transform().SetLocalEulerAngles({0, 0, 30}); }, {0, 1}},
        {"turned in world space", both,
         [](SceneObject& w, SceneObject&) { w.transform().SetRotation(EulerToQuat({0, 0, 30})); }, {0, 1}},
        {"scaled", both, [](SceneObject& w, SceneObject&) { w.transform().SetLocalScale({2, 1, 1}); }, {0, 1}},
        {"scaled as it was", both, [](SceneObject& w, SceneObject&) { w.transform().SetLocalScale({1, 1, 1}); },
         {0, 0}},
        {"hidden", place, [](SceneObject& w, SceneObject&) { w.SetActive(false); }, {1, 0}},
        {"given a component", place, [](SceneObject& w, SceneObject&) { w.AddComponent<Marker>(); }, {1, 0}},
        {"its component disabled", place,
         [](SceneObject& w, SceneObject&) { w.GetComponent<Marker>()->SetEnabled(false); }, {1, 0}},
        {"given a child", place, [](SceneObject& w, SceneObject&) { CreateObject("Child", &w.transform()); }, {1, 0}},
        {"a child parented under it", place,
         [](SceneObject& w, SceneObject& o) { o.transform().SetParent(&w.transform()); }, {1, 0}},
        {"parented under another", place,
         [](SceneObject& w, SceneObject& o) { w.transform().SetParent(&o.transform(), false); }, {1, 0}},
        {"moved among its siblings", place, [](SceneObject& w, SceneObject&) { w.transform().SetAsLastSibling(); },
         {1, 0}},
        {"destroyed", place, [](SceneObject& w, SceneObject&) { Destroy(&w); }, {1, 0}},
        {"not watched", 0,
         [](SceneObject& w, SceneObject&) {
             // Watched for both kinds, these three edits would add {2, 1} going by the cases
             // above: the move and the hiding as places, the scaling as a turn.
             w.transform().SetLocalPosition({5, 0, 0});
             w.transform().SetLocalScale({3, 3, 3});
             w.SetActive(false);
         },
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* watched = CreateObject("Watched");
        watched->AddComponent<Marker>();
        SceneObject* other = CreateObject("Other");
        runner.RunFrame();
        watched->transform().SetWatch(c.watch);
        const Counts before = Now();
        c.edit(*watched, *other);
        // Read with no frame in between, so the count must rise inside the edit call. That holds
        // for "destroyed" too, where the object's end counts at once.
        const Counts now = Now();
        EXPECT_EQ(now.place - before.place, c.added.place);
        EXPECT_EQ(now.turn - before.turn, c.added.turn);
        watched->transform().SetWatch(0);
        // In the "destroyed" case this is a second Destroy of the same object. The pointer is
        // still used because no frame has run since the first.
        Destroy(watched);
        Destroy(other);
        runner.RunFrame();
    }
}

TEST_F(WatchTest, TheEndOfAWatchedObjectOrOfItsComponentCounts) {
    SceneObject* parent = CreateObject("Parent");
    SceneObject* child = CreateObject("Child", &parent->transform());
    Marker* marker = child->AddComponent<Marker>();
    runner.RunFrame();
    child->transform().SetWatch(Transform::kWatchPlace);

    Counts before = Now();
    Destroy(marker);
    EXPECT_EQ(Now(), before) << "a component's end counts when it is gone, at the end of the frame";
    runner.RunFrame();
    EXPECT_EQ(Now().place, before.place + 1);

    // The parent is not watched: the child's end counts all the same.
    before = Now();
    Destroy(parent);
    runner.RunFrame();
    // At least one, not exactly one: the test holds that the child's end is noticed through its
    // parent, not how many edits taking the pair down makes.
    EXPECT_GE(Now().place, before.place + 1);
}

}  // namespace
}  // namespace rf
