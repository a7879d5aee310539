// An opened MPEG audio source: its stream, the audio range between its tags, a
// reference frame and its VBR header, and the frame walk over it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/mpa/mpa_frame.h"
#include "engine/mpa/mpa_notice.h"
#include "engine/mpa/mpa_stream.h"

namespace sundrel {

class CTags;
class CVBRHeader;

enum class FrameSearch { First, Last, Next, Previous, Resync };

// Belongs to the one thread that opened it. Several sources may read the same file.
class CMPASource {
 public:
  // Opens the file read-only, locates its tags, its first audio frame (the reference
  // frame) and the VBR header in that frame. A RIFF/WAVE file's stream is its "data" chunk
  // when its format tag is MPEG. Throws CMPAException when the file cannot be read, holds
  // no MPEG audio frame between its tags, or its VBR header runs past the end of the file;
  // NotMpegAudio for a WAVE file of another format and for a file in which no header starts
  // a run of a few frames in a row (the end of the audio may cut a run short; the reference
  // frame is the first confirmed frame all the same); std::runtime_error
  // for a MusicMatch tag whose layout is not recognised. `notice` (may be null) receives
  // damaged-tag notices.
  explicit CMPASource(const std::string& fileName, INoticePort* notice = nullptr);
  CMPASource(std::unique_ptr<CMPAStream> stream, INoticePort* notice = nullptr);
  ~CMPASource();
  CMPASource(const CMPASource&) = delete;
  CMPASource& operator=(const CMPASource&) = delete;

  // Finds a frame inside the audio range; empty when there is none (errors are absorbed
  // and written to the debug output). Frames are values: the caller keeps or drops the
  // given frame as it likes, and nothing is allocated per call.
  //   First     from the audio begin, forward
  //   Last      backward from the audio end, compatible with the reference frame
  //   Next      right after `given` (damage is skipped by a forward resync); empty when
  //             `given` is null or no frame follows
  //   Previous  backward from just before `given`; empty when `given` is null
  //   Resync    forward from `offset`, accepting any valid header
  std::optional<CMPAFrameRef> LocateFrame(FrameSearch kind, const CMPAFrameRef* given = nullptr,
                                          std::uint64_t offset = 0) const;

  CMPAStream& GetStream() { return *stream_; }
  const CTags& GetTags() const;
  std::uint64_t GetAudioBegin() const { return audioBegin_; }
  std::uint64_t GetAudioEnd() const { return audioEnd_; }
  const CMPAFrameRef& GetReferenceFrame() const { return *referenceFrame_; }
  // The Xing/Info or VBRI header of the file, or nullptr when it has none.
  const CVBRHeader* GetVBRHeader() const { return vbrHeader_.get(); }

 private:
  // Whether frames follow `first` one right after the other, kFramesInARun in all, or up to
  // the end of the audio.
  bool StartsRun(const CMPAFrameRef& first) const;
  // Whether a confirmed header at or after `from` starts a run; false only when the audio
  // ends without one (a search that gives up after its 2^28 bytes proves nothing).
  bool RunFollows(std::uint64_t from) const;
  // A search inside the audio range; `confirmed` passes over headers no frame follows.
  CMPAFrameRef::Options ScanOptions(bool reverse, const CMPAHeader* reference,
                                    bool confirmed) const;
  std::optional<CMPAFrameRef> Search(FrameSearch kind, std::uint64_t offset,
                                     const CMPAFrameRef::Options& options) const;

  std::unique_ptr<CMPAStream> stream_;
  std::unique_ptr<CTags> tags_;
  std::uint64_t audioBegin_ = 0;
  std::uint64_t audioEnd_ = 0;
  std::optional<CMPAFrameRef> referenceFrame_;
  std::unique_ptr<CVBRHeader> vbrHeader_;
};

}  // namespace sundrel
