// Writes the pieces of a lossless cut: each output is the source's ID3v2 tag, a VBR
// information frame that describes the piece, the piece's frames copied byte for byte, and
// the source's trailing tags (MusicMatch, APE, Lyrics3, ID3v1, in this order).
//
// The VBR frame is the source's own, patched to the piece (counts, seek table, LAME delay
// only at the source's first frame and padding only at its last, music length, CRC), or,
// with "UpdateVBRHeader", a fresh Xing/Info frame made from the first audio frame; a Layer I
// or II source gets none, since decoders would play it as an extra frame.
//
// Threads: used by the cutter's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/lame_tag_patch.h"
#include "engine/tasks/source_facts.h"
#include "engine/tasks/task_file.h"
#include "engine/tasks/task_settings.h"
#include "engine/tasks/toc_builder.h"

namespace sundrel {

class CCutPieceWriter {
 public:
  // `source` is the opened source (its stream is read again for the frame offsets of a
  // variable-bitrate piece), `input` the same file opened for copying, `buffer` the task's
  // copy buffer. `lastFrameEnd` is where the source's last audio frame ends, when the frame
  // walk reached it. All must outlive the writer.
  CCutPieceWriter(CConversionTask& task, const CTaskSettings& settings, CMPASource& source,
                  const CSourceFacts& facts, CTaskFile& input, std::span<std::uint8_t> buffer,
                  std::optional<std::uint64_t> lastFrameEnd);

  // Reads the source's VBR frame, or the audio frame a fresh one is made from. False (with
  // a log line and state 3) when the source cannot be read.
  bool Prepare();

  // Writes `piece` into `output`, which is open at its start. False when the task failed
  // (logged, state 3) or was cancelled.
  bool Write(CTaskFile& output, const CutPiece& piece);

  // Where the source's last audio frame ends, once the walk has got there.
  void SetLastFrameEnd(std::optional<std::uint64_t> lastFrameEnd) { lastFrameEnd_ = lastFrameEnd; }

  // What a VBRI byte count holds beyond the piece's audio: the VBR frame and the ID3v1,
  // ID3v2 and APE tags written with it. The output check needs the same figure.
  std::uint64_t VBRIExtraBytes() const;

  // "Gapless": the LAME delay and padding the next pieces' VBR frame must carry (the piece
  // then holds its lead frames), and a priming frame to write in front of the piece's
  // frames (counted with them; must outlive the writes). Empty writes as without the
  // setting.
  void SetGaplessTag(std::optional<LameDelayPadding> values,
                     std::span<const std::uint8_t> primingFrame = {}) {
    gaplessTag_ = values;
    primingFrame_ = primingFrame;
  }

 private:
  bool CopyTag(CTaskFile& output, const CByteSpan& tag, bool wanted);
  bool WriteVBRFrame(CTaskFile& output, const CutPiece& piece);
  bool CopyAudio(CTaskFile& output, const CutPiece& piece);
  // Feeds toc_ with the frames of `piece` as they lie in the source.
  void WalkPieceFrames(const CutPiece& piece);
  bool WriteBytes(CTaskFile& output, std::span<const std::uint8_t> bytes);
  void FailWithCuttingError();

  CConversionTask& task_;
  const CTaskSettings& settings_;
  CMPASource& source_;
  const CSourceFacts& facts_;
  CTaskFile& input_;
  std::span<std::uint8_t> buffer_;
  std::optional<std::uint64_t> lastFrameEnd_;

  // The source's VBR frame (patched per piece), or the first audio frame (made into a
  // fresh Xing/Info frame per piece); empty when a piece gets no VBR frame.
  std::vector<std::uint8_t> templateFrame_;
  std::vector<std::uint8_t> frame_;  // the frame being written
  bool freshFrame_ = false;
  bool sourceHasSeekTable_ = false;
  CTocBuilder toc_;
  CFrameStepper stepper_;
  bool kernelCopy_ = true;  // copy_file_range works between these files
  std::optional<LameDelayPadding> gaplessTag_;
  std::span<const std::uint8_t> primingFrame_;
};

}  // namespace sundrel
