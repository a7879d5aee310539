/*
 * Writes each piece of a lossless cut as one output file: the source's ID3v2 tag, a VBR
 * information frame, an optional priming frame, the piece's frames and then the trailing tags.
 * Prepare must run before any Write. It reads the frame used as a template once into
 * templateFrame_. Each Write copies that template into frame_ and then either patches it or builds
 * a fresh frame from it. When a seek table or LAME tag needs per-frame lengths, WalkPieceFrames
 * finds the piece's frames in the source again to feed toc_. Any failure fails the task and logs a
 * line, and no later step runs.
 */
#include "engine/tasks/cut_piece_writer.h"

#include "engine/mpa/xing_header.h"
#include "engine/tasks/kernel_copy_range.h"
#include "engine/tasks/vbr_frame_writer.h"

namespace sundrel {

namespace {

constexpr const char* kCuttingErrorFormat = "%s An error occurred while direct mp3 cutting %s";

}  // namespace

CCutPieceWriter::CCutPieceWriter(CConversionTask& task, const CTaskSettings& settings,
                                 CMPASource& source, const CSourceFacts& facts, CTaskFile& input,
                                 std::span<std::uint8_t> buffer,
                                 std::optional<std::uint64_t> lastFrameEnd)
    : task_(task),
      settings_(settings),
      source_(source),
      facts_(facts),
      input_(input),
      buffer_(buffer),
      lastFrameEnd_(lastFrameEnd),
      stepper_(source) {}

// Fails the task before logging, so the state is set even if logging has side effects.
void CCutPieceWriter::FailWithCuttingError() {
  task_.Fail();
  task_.LogLine(LogLevel::kError, kCuttingErrorFormat, task_.sourcePath.c_str());
}

bool CCutPieceWriter::Prepare() {
  std::optional<CMPAFrameRef> frame;
  // A source VBR frame takes precedence over alwaysWriteVBRHeader. A VBRI frame always counts as
  // having a seek table, a Xing header only when it has a TOC, and any other kind leaves the flag
  // false.
  if (facts_.HasVBRFrame()) {
    frame = facts_.firstFrame;
    if (facts_.vbrKind == VBRFrameKind::VBRI) {
      sourceHasSeekTable_ = true;
    } else if (const auto* xing = dynamic_cast<const CXINGHeader*>(source_.GetVBRHeader())) {
      sourceHasSeekTable_ = xing->HasToc();
    }
  } else if (settings_.alwaysWriteVBRHeader && facts_.firstAudioFrame) {
    frame = facts_.firstAudioFrame;
    freshFrame_ = true;
  }
  // With no frame, templateFrame_ stays empty and WriteVBRFrame writes nothing for every piece.
  if (!frame)
    return true;
  templateFrame_.resize(frame->frameLength);
  const std::int64_t got =
      input_.ReadAt(templateFrame_.data(), templateFrame_.size(), frame->offset);
  // A short read fails just as an error does.
  if (got != static_cast<std::int64_t>(templateFrame_.size())) {
    FailWithCuttingError();
    return false;
  }
  // Reserving here lets the per-piece assign in WriteVBRFrame reuse the same storage.
  frame_.reserve(templateFrame_.size());
  return true;
}

// Example: a 417-byte VBRI frame plus a copied 1000-byte ID3v2 tag, with the other tags off, gives
// 1417.
std::uint64_t CCutPieceWriter::VBRIExtraBytes() const {
  if (facts_.vbrKind != VBRFrameKind::VBRI)
    return 0;
  std::uint64_t extra = templateFrame_.size();
  if (settings_.copyId3v1)
    extra += facts_.id3v1.length;
  if (settings_.copyId3v2)
    extra += facts_.id3v2.length;
  if (settings_.copyApe)
    extra += facts_.ape.length;
  return extra;
}

bool CCutPieceWriter::WriteBytes(CTaskFile& output, std::span<const std::uint8_t> bytes) {
  if (output.WriteAll(bytes.data(), bytes.size()))
    return true;
  task_.Fail();
  task_.LogLine(LogLevel::kError, kDiskFullFormat);
  return false;
}

// An unwanted or absent tag counts as success, so the && chain in Write goes on.
bool CCutPieceWriter::CopyTag(CTaskFile& output, const CByteSpan& tag, bool wanted) {
  if (!wanted || !tag.IsPresent())
    return true;
  return task_.CopyRange(input_, output, tag.offset, tag.length, buffer_);
}

void CCutPieceWriter::WalkPieceFrames(const CutPiece& piece) {
  // The priming frame is written first, so it takes the first seek-table entry.
  toc_.Reset();
  if (!primingFrame_.empty())
    toc_.AddFrame(static_cast<std::uint32_t>(primingFrame_.size()));
  // The planning walk reached these frames with the same steps from the same start, so it
  // finds the same frames again.
  CMPAFrameRef::Options options;
  options.checkNext = false;
  options.exact = true;
  options.begin = facts_.audioBegin;
  options.end = facts_.audioEnd;
  std::optional<CMPAFrameRef> frame =
      CMPAFrameRef::Find(source_.GetStream(), piece.offset, options);
  // What lies between its frames is left out of the piece (CutPiece::leftOut), so the
  // frames follow one another in the output.
  for (std::int64_t i = 0; frame && i < piece.frameCount; ++i) {
    toc_.AddFrame(frame->frameLength);
    if (i + 1 < piece.frameCount)
      frame = stepper_.LocateNext(*frame);
  }
}

bool CCutPieceWriter::WriteVBRFrame(CTaskFile& output, const CutPiece& piece) {
  if (templateFrame_.empty())
    return true;
  frame_.assign(templateFrame_.begin(), templateFrame_.end());
  // A gapless piece's priming frame is one of its audio frames.
  const auto frames =
      static_cast<std::uint64_t>(piece.frameCount) + (primingFrame_.empty() ? 0 : 1);
  const std::uint64_t bytes = piece.AudioBytes() + primingFrame_.size();
  if (freshFrame_) {
    // Where no decoder would take the frame for an information frame (Layers I and II) or
    // the frame is too short to hold one, the piece gets none rather than a frame that would
    // play as audio.
    if (!BuildFreshVBRFrame(frame_, facts_.firstAudioFrame->header, task_.allConstantBitrate,
                            frames, bytes))
      return true;
    if (gaplessTag_) {
      WalkPieceFrames(piece);
      if (!AddLameTagToFreshFrame(frame_, facts_.firstAudioFrame->header, toc_, *gaplessTag_)) {
        FailWithCuttingError();
        return false;
      }
    }
    return WriteBytes(output, frame_);
  }

  COutputVBRInfo info;
  info.frames = frames;
  info.bytes = bytes;
  // A uniform piece passes no toc. Its table follows from the counts, so no walk of the source is
  // needed.
  if (sourceHasSeekTable_ && !piece.uniform) {
    WalkPieceFrames(piece);
    info.toc = &toc_;
  }
  // Delay is kept only when the piece starts at the source's first audio frame. Padding is kept
  // only when the piece ends where the last frame ends, and an unknown end keeps none.
  info.keepEncoderDelay = facts_.firstAudioFrame && piece.offset == facts_.firstAudioFrame->offset;
  info.keepEncoderPadding = lastFrameEnd_ && piece.EndOffset() == *lastFrameEnd_;
  info.vbriExtraBytes = VBRIExtraBytes();
  if (!PatchVBRFrame(frame_, facts_.vbrKind, facts_.vbrSignatureOffset, info) ||
      (gaplessTag_ && !WriteLameDelayPadding(frame_, facts_.vbrSignatureOffset, *gaplessTag_))) {
    FailWithCuttingError();
    return false;
  }
  return WriteBytes(output, frame_);
}

bool CCutPieceWriter::CopyAudio(CTaskFile& output, const CutPiece& piece) {
  if (piece.leftOut.empty())
    return CopyRangeThroughKernel(task_, input_, output, piece.offset, piece.byteLength, buffer_,
                                  kernelCopy_);
  // The frames on either side of each stretch left out, as runs.
  std::uint64_t from = piece.offset;
  // Example: offset 1000, length 5000, one stretch {3000, 200}. This copies 2000 bytes from 1000,
  // then 2800 bytes from 3200.
  for (const ByteStretch& stretch : piece.leftOut) {
    if (!CopyRangeThroughKernel(task_, input_, output, from, stretch.offset - from, buffer_,
                                kernelCopy_))
      return false;
    from = stretch.EndOffset();
  }
  return CopyRangeThroughKernel(task_, input_, output, from, piece.EndOffset() - from, buffer_,
                                kernelCopy_);
}

bool CCutPieceWriter::Write(CTaskFile& output, const CutPiece& piece) {
  // The && chain fixes the order of the output and stops at the first step that fails.
  return CopyTag(output, facts_.id3v2, settings_.copyId3v2) && WriteVBRFrame(output, piece) &&
         (primingFrame_.empty() || WriteBytes(output, primingFrame_)) && CopyAudio(output, piece) &&
         CopyTag(output, facts_.musicMatch, true) &&
         CopyTag(output, facts_.ape, settings_.copyApe) &&
         CopyTag(output, facts_.lyrics3, settings_.copyLyrics3) &&
         CopyTag(output, facts_.id3v1, settings_.copyId3v1);
}

}  // namespace sundrel
