/*
 * Shows the tunable variables on a canvas and lets a developer store, reload or forget their
 * remote values. Two static lists carry the state: Initialize fills them and builds the label
 * lines, RefreshRemoteValues works out each remote value and its source from the cohorts, and
 * UpdateOverlay copies the lists to the labels on each frame while the canvas is shown. Until
 * Initialize has filled the lists, refreshing and the three buttons have nothing to work on. Of
 * these steps, only ButtonLoadPref passes values on to the game, through DudadurUpdateManager.
 */
#include "sdk/dudadur_debug.h"

#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/widgets.h"
#include "sdk/dudadur_user.h"

namespace rf {
namespace {

constexpr float kLineHeight = 46;  // canvas units between two lines of a panel

// Visits the ad variables first, then the others, and skips a list that is not filled yet. Each
// record is passed by reference, so a callback can change it in place.
template <class F>
void ForEachVariable(F&& f) {
    for (auto* list : {&DudadurDebug::adVariables, &DudadurDebug::realtimeVariables})
        if (*list)
            for (RealtimeVariable& v : **list) f(v);
}

// A label that is gone is skipped. The comparison avoids assigning the same text again on every
// frame the overlay is open.
void SetText(const Weak<Text>& label, const std::string& text) {
    if (Text* t = label.Get(); t && t->text != text) t->text = text;
}

std::string SourceLine(const RealtimeVariable& v) { return v.varName + " from " + v.source; }

}  // namespace

std::vector<RealtimeVariable> DudadurDebug::AdVariablesOf(const DudadurSettings& s) {
    std::vector<RealtimeVariable> out;
    for (const DudadurVariable* v : {&s.DelayFirstInterstitial, &s.DelayBetweenInterstitial,
                                     &s.MaxGamesBetweenInterstitial, &s.DelayBetweenRewardedAndInterstitial})
        out.emplace_back(v->varName, v->varType, v->varValue, v->varScriptName);
    return out;
}

std::vector<RealtimeVariable> DudadurDebug::RealtimeVariablesOf(const DudadurSettings& s) {
    std::vector<RealtimeVariable> out;
    for (const DudadurVariable& v : s.dudadurVariables)
        out.emplace_back(v.varName, v.varType, v.varValue, v.varScriptName);
    // The ads switch is a plain flag of the settings, so it gets a record of its own here. Its
    // default is written as "1" or "0", the same two texts RefreshRemoteValues accepts from a
    // cohort.
    out.emplace_back("adsEnabled", "int", s.EnableAds ? "1" : "0", "DudadurAds");
    return out;
}

void DudadurDebug::RefreshRemoteValues(const std::vector<DudadurVariableCohort>* cohorts,
                                       const std::vector<DudadurVariableCohort>* startCohorts) {
    ForEachVariable([&](RealtimeVariable& v) {
        if (v.source == "stored") return;  // loaded from the store: kept until reset
        // Points into the caller's cohorts, so the value and id are copied out before the call
        // ends.
        const DudadurVariableCohort* from = nullptr;
        if (cohorts) {
            // Cohorts that set adsEnabled to "1", "0" and "yes", in that order, give "0": the
            // backward scan passes over "yes" and stops at the next one.
            if (v.varName == "adsEnabled") {
                // The ad policy's rule: the last cohort that says "0" or "1".
                for (auto it = cohorts->rbegin(); it != cohorts->rend() && !from; ++it)
                    if (it->param_name == "adsEnabled" && (it->param_value == "0" || it->param_value == "1"))
                        from = &*it;
            } else {
                // Applied from the last to the first: the first one's value stays.
                const std::string direct = v.varScriptName + ":" + v.varName;
                // A cohort may name the variable alone or with its script: "speed" of "Rider"
                // matches both "speed" and "Rider:speed". Neither form takes precedence; the
                // earlier cohort wins.
                for (const DudadurVariableCohort& c : *cohorts)
                    if (c.param_name == v.varName || c.param_name == direct) {
                        from = &c;
                        break;
                    }
            }
        }
        // Clearing matters when a cohort has ended since the last refresh: its value would
        // otherwise stay, and GetValue would keep returning it instead of the default.
        if (!from) {
            v.varOptiVal.clear();
            v.source = "default";
            return;
        }
        v.varOptiVal = from->param_value;
        v.source = "cohort " + from->id;
        if (v.varName == "adsEnabled") {
            bool atStart = false;
            if (startCohorts)
                for (const DudadurVariableCohort& c : *startCohorts) atStart = atStart || c == *from;
            if (!atStart) v.source += ", from the next launch";
        }
    });
}

void DudadurDebug::Initialize(std::vector<RealtimeVariable> _adVariables,
                              std::vector<RealtimeVariable> _realtimeVariables) {
    std::vector<Canvas*> canvases = object().GetComponentsInChildren<Canvas>(true);
    SceneObject* canvas = canvases.empty() ? nullptr : &canvases.front()->object();
    overlayGO = canvas;
    // Stored before the canvas check, so the variables can be refreshed, loaded and saved even
    // when there is no canvas to show them.
    adVariables = std::move(_adVariables);
    realtimeVariables = std::move(_realtimeVariables);
    if (!canvas) return;

    const bool debug = VuvavevAzi::DebugOn();
    SceneObject* panels[3] = {canvas->FindDescendant("Panel 1"), canvas->FindDescendant("Panel 2"),
                              canvas->FindDescendant("Panel 3")};
    std::vector<Text*> texts = canvas->GetComponentsInChildren<Text>(true);
    Text* templ = texts.empty() ? nullptr : texts.front();
    // The third panel is optional; the template and the first two are not. Old lines are destroyed
    // while walking a copy of the child list, so changes to the real list cannot upset the loop.
    if (debug && templ && panels[0] && panels[1]) {
        // Lines of an earlier start-up go first.
        for (SceneObject* panel : panels)
            if (panel)
                for (Transform* child : std::vector<Transform*>(panel->transform().children())) Destroy(&child->object());
        int row = 0;
        // Each label is remembered in its variable's own record, which is how UpdateOverlay finds
        // it later. The row advances once per variable, so a variable sits at the same height in
        // every panel.
        ForEachVariable([&](RealtimeVariable& v) {
            Weak<Text>* labels[3] = {&v.overlayText, &v.overlayTextOpti, &v.overlaySource};
            const std::string lines[3] = {v.varName + " = " + v.varDefaultVal, v.varName + "opti = " + v.varOptiVal,
                                          SourceLine(v)};
            for (int p = 0; p < 3; ++p) {
                if (!panels[p]) continue;
                // A copy of the template's look.
                SceneObject* line = CreateObject("Line", &panels[p]->transform());
                Text* t = line->AddComponent<Text>();
                t->CopyFrom(*templ);
                UiRect& rect = RectOf(*line);
                // The line hangs from the panel's top edge and stretches with its width: a size of
                // -20 and an offset of 10 leave a margin of 10 on each side. Row 2 lands at -2 *
                // 46 = -92.
                rect.anchorMin = {0, 1};
                rect.anchorMax = {1, 1};
                rect.pivot = {0, 1};
                rect.sizeDelta = {-20, kLineHeight};
                rect.SetAnchoredPosition({10, -row * kLineHeight});
                t->text = lines[p];
                *labels[p] = t;
            }
            ++row;
        });
    }
    canvas->SetActive(false);
}

void DudadurDebug::UpdateOverlay() {
    if (!adVariables || !realtimeVariables) return;
    ForEachVariable([](RealtimeVariable& v) {
        SetText(v.overlayText, v.varName + " = " + v.varDefaultVal);
        SetText(v.overlayTextOpti, v.varName + " opti = " + v.varOptiVal);
        SetText(v.overlaySource, SourceLine(v));
    });
}

void DudadurDebug::ButtonResetPref() {
    if (!realtimeVariables) return;
    for (RealtimeVariable& v : *realtimeVariables) {
        if (KeyValueStore::HasKey(v.varName)) KeyValueStore::DeleteKey(v.varName);
        // The mark has to go before the refresh below, because RefreshRemoteValues passes over
        // variables marked "stored".
        if (v.source == "stored") v.source = "default";
    }
    if (adVariables)
        for (RealtimeVariable& v : *adVariables)
            if (v.source == "stored") v.source = "default";
    const auto& cohorts = DudadurCohort::currentDudadurVariableCohort;
    RefreshRemoteValues(cohorts ? &*cohorts : nullptr, nullptr);
}

void DudadurDebug::ButtonLoadPref() {
    // The stored values become the remote values, through the same
    // allow-list as a cohort's.
    ForEachVariable([](RealtimeVariable& v) {
        // A variable with nothing stored keeps its present value and source. The others are marked
        // "stored", so later refreshes from cohorts leave them alone until ButtonResetPref.
        if (!DudadurUser::HasStoredValue(v.varName)) return;
        v.varOptiVal = DudadurUser::GetStoredValue(v.varName, v.varType);
        v.source = "stored";
        DudadurUpdateManager::updateGameVariable(v.varName, v.varOptiVal);
    });
}

void DudadurDebug::ButtonUpdatePref() {
    // Only variables that have a remote value: an empty one is not a value.
    for (auto* list : {&adVariables, &realtimeVariables}) {
        if (!*list) continue;
        // Without this filter, an int or float with no remote value would be stored as 0, and
        // ButtonLoadPref would later load that 0 as if it had been chosen.
        std::vector<RealtimeVariable> withValue;
        for (const RealtimeVariable& v : **list)
            if (!v.varOptiVal.empty()) withValue.push_back(v);
        DudadurUser::UpdateStoredValues(withValue);
    }
}

// Also false when no canvas was found or it has since been destroyed.
bool DudadurDebug::shown() const {
    SceneObject* o = overlayGO.Get();
    return o && o->activeSelf();
}

void DudadurDebug::Toggle() {
    if (SceneObject* o = overlayGO.Get()) o->SetActive(!o->activeSelf());
}

void DudadurDebug::OnFrame() {
    if (Input::GetKeyDown(Key::F1)) Toggle();
    // A finger held on the top-right corner (pixels, origin bottom-left).
    const glm::vec2 p = Input::pointerPosition();
    // With a fraction of 0.1 on a screen of 1000 by 2000 pixels, the corner starts at x = 900 and
    // y = 1800.
    const bool inCorner = Input::GetPointer() && p.x >= Input::screenWidth() * (1 - cornerFraction) &&
                          p.y >= Input::screenHeight() * (1 - cornerFraction);
    // Lifting the finger or sliding out of the corner ends the press, and only this rearms the
    // toggle.
    if (!inCorner) {
        cornerSince_ = -1;
        cornerDone_ = false;
    } else if (cornerSince_ < 0) {
        // Unscaled time lets the hold work while game time is slowed or stopped. A press begun at
        // 10.0 s toggles on the first frame at or after 11.5 s; cornerDone_ then keeps a longer
        // hold from toggling again.
        cornerSince_ = Time::unscaledTime();
    } else if (!cornerDone_ && Time::unscaledTime() - cornerSince_ >= holdSeconds) {
        cornerDone_ = true;
        Toggle();
    }
    // Comes after the toggle, so an overlay opened in this frame shows current values at once.
    if (shown()) UpdateOverlay();
}

// The original must be a DudadurDebug, as the cast is unchecked. The state of a press is not
// copied, so a copy does not inherit a half-finished hold.
void DudadurDebug::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const DudadurDebug&>(original);
    holdSeconds = o.holdSeconds;
    cornerFraction = o.cornerFraction;
}

// The lists and the canvas reference are static and outlive the component, so they are emptied by
// hand to return to the state before Initialize.
void DudadurDebug::ResetForNewRun() {
    overlayGO.Reset();
    adVariables.reset();
    realtimeVariables.reset();
}

}  // namespace rf
