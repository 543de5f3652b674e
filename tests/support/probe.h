// A component that records every hook it receives into a shared journal,
// for tests where order matters.
#pragma once

#include <string>
#include <vector>

#include "platform/core/object.h"

namespace rf::test {

// Probes that share a journal append "tag.hook" lines to it in the order their hooks run, so one
// list shows how the hooks of several components interleave. Take() hands the lines over and
// leaves the journal empty, so a test can check one step at a time.
struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

class Probe : public SceneComponent {
public:
    Probe(Journal& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void OnFirstFrame() override { Note("first"); }
    void OnFrame() override { Note("frame"); }
    void OnAfterFrame() override { Note("after"); }
    void OnPhysicsStep() override { Note("step"); }
    void OnFocusChanged(bool focus) override { Note(focus ? "focus" : "unfocus"); }
    void OnQuit() override { Note("quit"); }
    void OnDestroyed() override { Note("destroyed"); }

private:
    void Note(const char* hook) { journal_.Add(tag_ + "." + hook); }
    // Held by reference: the journal must outlive the probe, whose destroyed hook still writes to
    // it.
    Journal& journal_;
    std::string tag_;
};

}  // namespace rf::test
