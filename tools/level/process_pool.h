// The bot's process pool: tasks run in forked children, a few at a time,
// each sending its answer back as text through a pipe. Forking is how the
// bot keeps an arc's start as a snapshot (the engine is one per process, so
// the children are processes, not threads), and how validate checks several
// levels at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace rf {

// Runs tasks in forked children, at most `jobs` at a time. Each task's
// return text comes back through a pipe; `done` is called in the parent as
// each child ends, with the task's index and its text (empty when the child
// died; `why` says how).
// Processes run at once when nothing else is asked for: one per core of the
// machine (at least one, at most 64).
int DefaultJobs();

void RunForked(const std::vector<std::function<std::string()>>& tasks, int jobs,
               const std::function<void(size_t index, std::string text, const std::string& why)>& done);

}  // namespace rf
