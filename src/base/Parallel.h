// Independent pieces of work spread over worker threads.
//
// Loading decodes many pictures and inflates many pack entries, each on its own: they are
// done on a few threads at once while the caller waits. The work items must not touch
// OpenGL, the pack's lookups or anything else shared; each writes only its own result, and
// the caller reads the results in order afterwards, so what it reports (the first failure
// included) is what a loop over the items one by one would report.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(i) once for every i in [0, count), on up to Workers(count) threads (the calling
// thread among them), and returns when all calls have returned. An exception thrown by a call
// is rethrown here once the others have finished (the one of the lowest index when several
// throw); the items not yet started are then skipped.
void ForEachParallel(std::size_t count, const std::function<void(std::size_t)>& work);

// The threads ForEachParallel uses for count items: one per core, at most kMaxWorkers, never
// more than count (1 when the core count is unknown).
std::size_t Workers(std::size_t count);

constexpr std::size_t kMaxWorkers = 16;
