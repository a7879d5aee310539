#include "engine/mpa/mpa_source.h"

#include <algorithm>

#include "engine/mpa/mpa_file_stream.h"
#include "engine/mpa/riff_wave.h"
#include "engine/mpa/tags.h"
#include "engine/mpa/vbr_header.h"

namespace sundrel {

namespace {

// The shortest frame there is (MPEG-2 Layer III, 8 kbit/s, 24000 Hz): the backward
// searches start this far before the point they must not reach.
constexpr std::uint64_t kMinFrameLength = 24;
// How many frames must follow each other from the first header on before a file counts as
// MPEG audio. One confirming frame is not enough: PCM samples and other binary data hold
// pairs of false headers often enough that a whole WAVE file passed for Layer I.
constexpr int kFramesInARun = 4;

[[noreturn]] void ThrowSearchFailure(CMPAException::ErrorID error, const std::string& fileName) {
  if (error == CMPAException::EndOfFile)
    throw CMPAEndOfFileException(fileName);
  throw CMPAException(error, fileName);
}

}  // namespace

CMPASource::CMPASource(const std::string& fileName, INoticePort* notice)
    : CMPASource(std::make_unique<CMPAFileStream>(fileName), notice) {}

CMPASource::CMPASource(std::unique_ptr<CMPAStream> stream, INoticePort* notice)
    : stream_(std::move(stream)) {
  tags_ = std::make_unique<CTags>(stream_.get(), notice);
  const std::uint64_t size = stream_->GetSize();
  audioEnd_ = std::min(tags_->GetEnd(), size);
  audioBegin_ = std::min(tags_->GetBegin(), audioEnd_);

  // A RIFF/WAVE file is an MPEG stream only when its format says so; then its "data"
  // chunk is the stream.
  if (const std::optional<RiffWaveLayout> wave = ReadRiffWaveLayout(*stream_)) {
    if (!wave->HoldsMpeg())
      throw CMPAException(CMPAException::NotMpegAudio, stream_->GetFilename());
    audioEnd_ = std::min(audioEnd_, wave->dataEnd);
    audioBegin_ = std::min(std::max(audioBegin_, wave->dataBegin), audioEnd_);
  }

  // The reference frame is the first frame of the audio range, found as First finds it.
  // It is not looked for from the start of the file: the bytes of a leading tag (cover
  // art above all) hold false sync words, and a reference parsed from one would make
  // every compatible-frame search afterwards fail.
  CMPAException::ErrorID error = CMPAException::EndOfFile;
  referenceFrame_ =
      CMPAFrameRef::Find(*stream_, audioBegin_, ScanOptions(false, nullptr, true), &error);
  if (!referenceFrame_)
    ThrowSearchFailure(error, stream_->GetFilename());
  // A confirmed pair of headers is no proof of MPEG audio: somewhere a run of frames must
  // start. It is usually the reference frame itself; damage or a change of rate after the
  // first frames moves it further on, and the reference stays where the audio begins.
  if (!StartsRun(*referenceFrame_) && !RunFollows(referenceFrame_->offset + 1))
    throw CMPAException(CMPAException::NotMpegAudio, stream_->GetFilename());

  // The reference frame is also the first audio frame: the fixed places are looked at
  // first, then the scanning look (which finds the header of a CRC-protected frame).
  vbrHeader_ = CVBRHeader::FindFixed(*referenceFrame_);
  if (!vbrHeader_)
    vbrHeader_ = CVBRHeader::FindScanning(*referenceFrame_);
}

CMPASource::~CMPASource() = default;

const CTags& CMPASource::GetTags() const {
  return *tags_;
}

std::optional<CMPAFrameRef> CMPASource::LocateFrame(FrameSearch kind, const CMPAFrameRef* given,
                                                    std::uint64_t offset) const {
  // Searches that scan accept a header only when the frame after it confirms it: junk
  // before the audio, damaged stretches and free-format data are full of false sync
  // words. Last is the exception: the last frame of a file is often followed by padding
  // or an unknown block rather than by a frame, so there the reference frame alone
  // narrows what is accepted.
  const CMPAHeader* reference = &referenceFrame_->header;
  switch (kind) {
    case FrameSearch::First:
      return Search(kind, audioBegin_, ScanOptions(false, nullptr, true));
    case FrameSearch::Last:
      return Search(kind, audioEnd_ > kMinFrameLength ? audioEnd_ - kMinFrameLength : 0,
                    ScanOptions(true, reference, false));
    case FrameSearch::Next: {
      if (!given || given->isLast)
        return std::nullopt;
      const std::uint64_t expected = given->EndOffset();
      CMPAFrameRef::Options exact = ScanOptions(false, reference, false);
      exact.exact = true;
      if (std::optional<CMPAFrameRef> next = Search(kind, expected, exact))
        return next;
      // Damage or a change of stream: step over it to the next header of any kind.
      return Search(FrameSearch::Resync, expected, ScanOptions(false, nullptr, true));
    }
    case FrameSearch::Previous:
      if (!given || given->offset < audioBegin_ + kMinFrameLength)
        return std::nullopt;
      return Search(kind, given->offset - kMinFrameLength, ScanOptions(true, reference, true));
    case FrameSearch::Resync:
      return Search(kind, offset, ScanOptions(false, nullptr, true));
  }
  return std::nullopt;
}

bool CMPASource::StartsRun(const CMPAFrameRef& first) const {
  CMPAFrameRef::Options exact = ScanOptions(false, &first.header, false);
  exact.exact = true;
  exact.checkNext = false;
  std::uint64_t next = first.EndOffset();
  for (int count = 1; count < kFramesInARun; ++count) {
    CMPAException::ErrorID error = CMPAException::EndOfFile;
    const std::optional<CMPAFrameRef> frame = CMPAFrameRef::Find(*stream_, next, exact, &error);
    if (!frame)
      return error == CMPAException::EndOfFile;  // a short stream that ends cleanly
    next = frame->EndOffset();
  }
  return true;
}

bool CMPASource::RunFollows(std::uint64_t from) const {
  for (;;) {
    CMPAException::ErrorID error = CMPAException::EndOfFile;
    const std::optional<CMPAFrameRef> frame =
        CMPAFrameRef::Find(*stream_, from, ScanOptions(false, nullptr, true), &error);
    if (!frame)
      return error != CMPAException::EndOfFile;  // a scan that gave up proves nothing
    if (StartsRun(*frame))
      return true;
    from = frame->offset + 1;
  }
}

CMPAFrameRef::Options CMPASource::ScanOptions(bool reverse, const CMPAHeader* reference,
                                              bool confirmed) const {
  CMPAFrameRef::Options options;
  options.reverse = reverse;
  options.reference = reference;
  options.begin = audioBegin_;
  options.end = audioEnd_;
  options.confirmed = confirmed;
  return options;
}

std::optional<CMPAFrameRef> CMPASource::Search(FrameSearch kind, std::uint64_t offset,
                                               const CMPAFrameRef::Options& options) const {
  CMPAException::ErrorID error = CMPAException::EndOfFile;
  try {
    std::optional<CMPAFrameRef> frame = CMPAFrameRef::Find(*stream_, offset, options, &error);
    if (frame || kind == FrameSearch::Next)
      return frame;
  } catch (const CMPAException& readError) {
    if (kind != FrameSearch::Next)
      MPADebugOutput(readError.GetErrorDescription());
    return std::nullopt;
  }
  // Reached once per walk, at its end: the description is built only here.
  MPADebugOutput(CMPAException(error, stream_->GetFilename()).GetErrorDescription());
  return std::nullopt;
}

}  // namespace sundrel
