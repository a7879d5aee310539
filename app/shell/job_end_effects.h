// What follows the end of a job's last task besides the window's texts: the cut job's
// playlist entries and the end sounds.
//
// Threads: the runner's consumer thread.
#pragma once

#include <string>
#include <vector>

#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"
#include "app/shell/after_done.h"
#include "engine/tasks/conversion_task.h"

namespace sundrel {

// "Beep" counts whole seconds of 500 ms beeps; a damaged value is held to a minute.
inline constexpr int kMaxBeepSeconds = 60;

struct EndSounds {
  int beepCount = 0;  // 500 ms beeps: two per "Beep" second
  bool informationSound = false;
};

EndSounds EndSoundsFor(const CSettings& settings);

// One request for all of them: the front end schedules the sounds, so nothing here waits
// for them. Nothing is asked for when there is nothing to play.
void RequestEndSounds(const CSettings& settings, IAfterDonePort& port);

// Appends every task's written files to the job's playlist; a failure, or outputs left out,
// is shown through `prompts` (may be null), a failure with the system's reason. True when
// the playlist was written.
bool AppendJobPlaylist(const std::vector<const CConversionTask*>& tasks,
                       const std::string& playlistPath, IPromptsPort* prompts);

}  // namespace sundrel
