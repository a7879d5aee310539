// The lossless joiner: the body of a join task in direct mode. It writes one output made of
// the sources' own MPEG audio frames, copied byte for byte in the order of `joinSources`,
// with optional silent frames between sources, one VBR information frame that describes
// the whole output, and the first source's tags (ID3v2 in front; APE, Lyrics3 and ID3v1
// behind).
//
// Two passes: the scan pass opens every source with the stream layer, walks the headers of
// its section and records the section (start offset, byte length, frame count); the copy
// pass then writes the output. Sources large enough for it are copied while the scan goes
// on (see LosslessJoinOptions). Finally the output's frames are walked once more and
// compared with its VBR frame.
//
// Decisions beyond the plain algorithm:
//  - a source in which no audio frame is found is skipped in both passes with a warning,
//    and left out of the cue sheet;
//  - a section with a length (`lengthSamples`, e.g. a cue-sheet track) takes its frames as a
//    cut section does (SectionFramesOf: start and end rounded to the nearest frame start);
//    a whole file (no length) runs to its last frame;
//  - quick mode ("JoiMode" 0) walks the headers like standard mode: the output's VBR frame
//    must count its frames, and an estimate would not;
//  - a section's byte length runs to the end of its last frame, so that damage skipped
//    inside the section is copied rather than cutting off its end;
//  - every write (silent frames and the VBR frame included) is checked;
//  - where two whole sources meet, the whole frames their LAME tags place outside their
//    music (the overlap of a gapless cut's pieces) are left out (gapless_join_trim.h);
//  - the copied ID3v2 tag's TLEN is made the join's length, through the task's retagOutput
//    when it does not fit in place.
//
// Threads: runs on the task's joinThread; while it scans, a helper copies the section
// scanned before, and is joined before the body ends.
#pragma once

#include <cstdint>

namespace sundrel {

class CConversionTask;
struct TaskBodies;

// "%s No MPEG audio frame found in %s, skipped" (level 1) names a skipped source.
inline constexpr const char* kJoinSourceSkippedFormat =
    "%s No MPEG audio frame found in %s, skipped";
// "%s Nothing to join: no source holds an MPEG audio frame" (level 2).
inline constexpr const char* kJoinNothingFormat =
    "%s Nothing to join: no source holds an MPEG audio frame";
// "%s Output check failed: %s" (level 2): the output disagrees with its VBR frame.
inline constexpr const char* kOutputCheckFailedFormat = "%s Output check failed: %s";
// "%s The TLEN of %s keeps the first source's length" (level 1, a deviation): the join's
// length has more digits than the copied frame, and no tag writer was given.
inline constexpr const char* kPlayLengthStaleFormat =
    "%s The TLEN of %s keeps the first source's length";
// "%s Error writing cue sheet %s" (level 1): the join itself succeeded.
inline constexpr const char* kCueSheetFailedFormat = "%s Error writing cue sheet %s";

struct LosslessJoinOptions {
  // From this many bytes in all the sources, each source's section is copied while the next
  // source is scanned, behind a stand-in of the VBR frame that is written again at the end.
  // Below it there is too little to overlap.
  std::uint64_t writeWhileScanningFrom = 8u << 20;
};

// The body: reads the task's joinSources, outputPath, channels, sampleRate,
// outputChannels, outputSampleRate, allConstantBitrate and the job's settings snapshot;
// writes samplesPerFrame, the joined sources (joinSources), the progress counters and,
// when the output is renamed, outputPath. Its working state lives in its own object for
// as long as it runs. Ends through CConversionTask::EndBody with exactly one closing line.
void RunLosslessJoin(CConversionTask& task, const LosslessJoinOptions& options = {});

// Puts RunLosslessJoin into the lossless-join slot of `bodies`.
void RegisterLosslessJoin(TaskBodies& bodies);

}  // namespace sundrel
