// The developer overlay of the publisher layer: every tunable variable with
// its default, its remote ("opti") value and where the value in force came
// from, and three controls that store the remote values in the store, load
// stored values back, and delete them.
//
// It sits on an object of the facade whose child canvas is the overlay
// (found as the first canvas among its children), so that it keeps running
// while the canvas is hidden. The canvas holds "Panel 1" (defaults),
// "Panel 2" (remote values), "Panel 3" (sources) and a first text label that
// every line copies the look of. Lines are made only with the settings' Debug
// flag on; the canvas starts hidden either way.
//
// Opening and closing: the F1 key, or a finger held still on the top-right
// corner of the screen for `holdSeconds` (the space key, which the Part of
// the original tool used, spins the rider in this game).
#pragma once

#include <optional>
#include <vector>

#include "platform/core/object.h"
#include "sdk/dudadur_cohort.h"

namespace rf {

class DudadurDebug : public SceneComponent {
public:
    static inline Weak<SceneObject> overlayGO;
    static inline std::optional<std::vector<RealtimeVariable>> adVariables;
    static inline std::optional<std::vector<RealtimeVariable>> realtimeVariables;

    float holdSeconds = 1.5f;     // real seconds of the corner press that opens or closes it
    float cornerFraction = 0.1f;  // of the screen's width and height, from the top-right corner

    void Initialize(std::vector<RealtimeVariable> _adVariables, std::vector<RealtimeVariable> _realtimeVariables);
    void UpdateOverlay();
    void ButtonResetPref();
    void ButtonLoadPref();
    void ButtonUpdatePref();

    void Toggle();
    bool shown() const;
    void OnFrame() override;
    void CopyFrom(const SceneComponent& original) override;

    // The variables of the settings: the four ad-tuning ones, then the
    // settings' list and the ads switch "adsEnabled".
    static std::vector<RealtimeVariable> AdVariablesOf(const DudadurSettings& settings);
    static std::vector<RealtimeVariable> RealtimeVariablesOf(const DudadurSettings& settings);
    // The remote value of every variable from the cohorts in force (a value
    // loaded from the store stays until reset). `startCohorts` are those the
    // run started with: the ads switch follows them until the next launch.
    static void RefreshRemoteValues(const std::vector<DudadurVariableCohort>* cohorts,
                                    const std::vector<DudadurVariableCohort>* startCohorts);
    static void ResetForNewRun();

private:
    double cornerSince_ = -1;  // unscaled seconds when the corner press began, -1: none
    bool cornerDone_ = false;  // this press already toggled
};

}  // namespace rf
