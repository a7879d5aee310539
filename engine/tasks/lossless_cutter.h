// The lossless cutter: the body of a cut task in direct mode. It cuts one source file, or a
// section of it, into pieces made of the source's own frames, copied byte for byte, each
// framed by the source's tags and a VBR information frame that describes the piece.
//
// Planning walks the frame headers once and lists the pieces (by time, equal count, size,
// or the cut marks of the amplitude scan); writing copies each piece into its own file
// (named from task.outputPath, whose "[Section Number]" and "[Section Count]" become the
// piece's number and the piece count) and checks every file it wrote against its VBR frame.
// A long source cut by time is written while it is walked (see LosslessCutOptions).
//
// Threads: runs on the task's main thread (cutThread); in amplitude mode the scan's helper
// threads run and are joined before planning. Helpers of its own open the next piece's
// file, check the written pieces in order (the writing goes on meanwhile) and walk ahead of
// the writing; each is joined before it returns. The task's end protocol (closing log line,
// finished report) runs after it returns.
#pragma once

#include <cstdint>

namespace sundrel {

class CConversionTask;
struct CAmplitudeScanResult;
struct TaskBodies;

struct LosslessCutOptions {
  // From this many bytes of audio in the source, a cut by time writes its pieces while its
  // walk goes on, under the piece count the file list's length gives; should the walk find
  // another count, those pieces are removed and written again under the right names.
  // Below it the walk is too short to be worth overlapping.
  std::uint64_t writeWhileWalkingFrom = 8u << 20;
};

// The body for TaskBodies::losslessCut. Reads the task's record and the job's settings
// ("Mode", "Length", "Count", "Size", "DigWidth", "FileExists", "UpdateVBRHeader", the tag
// keys and, in amplitude mode, "Db", "Dur", "MinDur", "DelSil", "Stop"). Failures become
// log lines and state 3; it does not throw. In amplitude mode the scan's result is moved to
// `scanOut` (when not null) as the body ends.
void RunLosslessCut(CConversionTask& task, CAmplitudeScanResult* scanOut = nullptr,
                    const LosslessCutOptions& options = {});

// Puts RunLosslessCut into the lossless-cut slot of `bodies`.
void RegisterLosslessCut(TaskBodies& bodies);

}  // namespace sundrel
