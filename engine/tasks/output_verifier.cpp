/*
 * Walks an output's frames from its first audio frame, counting the frames and the bytes and
 * building the seek table that the walk implies. It then reads the VBR frame and compares that
 * frame's own counts, its LAME music length and seek table, and, when asked for, the encoder delay
 * and padding. The first disagreement becomes a one-line message in the result. Exceptions thrown
 * while parsing become that message instead of escaping.
 */
#include "engine/tasks/output_verifier.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/toc_builder.h"
#include "engine/tasks/vbr_frame_writer.h"

namespace sundrel {

namespace {

std::string Mismatch(const char* what, const char* header, std::uint64_t stated,
                     std::uint64_t found) {
  // snprintf cuts off a longer message at 159 characters, so the result is always terminated.
  char text[160];
  std::snprintf(text, sizeof text, "%s %llu in the %s header, %llu in the file", what,
                static_cast<unsigned long long>(stated), header,
                static_cast<unsigned long long>(found));
  return text;
}

std::optional<std::string> CompareWithHeader(const CVBRFrameCounts& counts, VBRFrameKind kind,
                                             const COutputCheck& walk, const CTocBuilder& toc,
                                             std::uint64_t vbriExtraBytes) {
  const char* header = kind == VBRFrameKind::VBRI ? "VBRI" : "Xing";
  // Each count is checked only when the header holds it.
  if (counts.frames && *counts.frames != walk.audioFrames)
    return Mismatch("frame count", header, *counts.frames, walk.audioFrames);
  // Only a VBRI byte count carries the writer's extra bytes. A Xing count is compared with the
  // audio bytes alone.
  const std::uint64_t expectedBytes =
      walk.audioBytes + (kind == VBRFrameKind::VBRI ? vbriExtraBytes : 0);
  if (counts.bytes && *counts.bytes != expectedBytes)
    return Mismatch("byte count", header, *counts.bytes, expectedBytes);
  // A music length of 0 is treated as absent. Otherwise it must span the VBR frame and the audio,
  // e.g. 417 + 100000 = 100417.
  if (counts.lameTag && counts.musicLength != 0 &&
      counts.musicLength != walk.vbrFrameLength + walk.audioBytes)
    return Mismatch("music length", "LAME", counts.musicLength,
                    walk.vbrFrameLength + walk.audioBytes);
  if (counts.toc) {
    const auto expected = toc.Build();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Entries are converted to int so that the difference is signed. For example, 128 against
      // 129 passes, while 128 against 130 fails.
      const int difference = int{(*counts.toc)[i]} - int{expected[i]};
      if (difference > 1 || difference < -1) {
        char what[32];
        std::snprintf(what, sizeof what, "seek table entry %zu", i);
        return Mismatch(what, header, (*counts.toc)[i], expected[i]);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> CompareLameValues(const CVBRFrameCounts& counts,
                                             const std::optional<LameDelayPadding>& lame) {
  if (!lame)
    return std::nullopt;
  if (!counts.lameTag)
    return "no LAME tag for the encoder delay and padding";
  if (counts.encoderDelay != lame->delay)
    return Mismatch("encoder delay", "LAME", counts.encoderDelay, lame->delay);
  if (counts.encoderPadding != lame->padding)
    return Mismatch("encoder padding", "LAME", counts.encoderPadding, lame->padding);
  return std::nullopt;
}

}  // namespace

COutputCheck VerifyOutput(const std::string& path, std::uint64_t vbriExtraBytes,
                          std::optional<LameDelayPadding> lame) {
  COutputCheck check;
  try {
    CMPASource source(path);
    const CSourceFacts facts = GatherSourceFacts(source);
    check.vbrKind = facts.vbrKind;
    if (facts.HasVBRFrame())
      check.vbrFrameLength = facts.firstFrame->frameLength;

    CTocBuilder toc;
    CFrameStepper stepper(source);
    std::optional<CMPAFrameRef> frame = facts.firstAudioFrame;
    // Without an audio frame, start and end stay 0, and both counts stay 0.
    const std::uint64_t start = frame ? frame->offset : 0;
    std::uint64_t end = start;
    while (frame) {
      // A gap between frames goes to the table as skipped bytes, and audioBytes includes it
      // because it runs from start to the last end.
      if (frame->offset > end)
        toc.Skip(frame->offset - end);
      toc.AddFrame(frame->frameLength);
      ++check.audioFrames;
      end = frame->EndOffset();
      // The walk ends when the stepper finds no further frame.
      frame = stepper.Next(*frame);
    }
    check.audioBytes = end - start;

    if (facts.HasVBRFrame()) {
      std::uint64_t offset = facts.firstFrame->offset;
      const std::uint8_t* bytes =
          source.GetStream().ReadBytes(facts.firstFrame->frameLength, offset, false);
      const CVBRFrameCounts counts = ReadVBRFrameCounts(
          std::span(bytes, facts.firstFrame->frameLength), facts.vbrKind, facts.vbrSignatureOffset);
      check.error = CompareWithHeader(counts, facts.vbrKind, check, toc, vbriExtraBytes);
      // The LAME values are compared only when the header itself agrees, so the message reports
      // the first fault.
      if (!check.error)
        check.error = CompareLameValues(counts, lame);
    } else if (lame) {
      // A gapless piece needs a LAME tag, which can only sit in a VBR frame.
      check.error = "no LAME tag for the encoder delay and padding";
    }
  } catch (const CMPAException& error) {
    check.error = error.GetErrorDescription();
  } catch (const std::exception& error) {
    check.error = error.what();
  }
  return check;
}

}  // namespace sundrel
