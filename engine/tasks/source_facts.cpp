/*
 * Collects, from an opened source, the byte ranges of its tags, its audio range, its first frame
 * and the first frame that carries audio. GatherSourceFacts records the tags, finds the first
 * frame, decides whether that frame holds the VBR header and, if it does, steps past it with
 * LocateFrame Next. NextFrame is the cheaper step that a frame walk uses afterwards.
 */
#include "engine/tasks/source_facts.h"

#include "engine/mpa/ape_tag.h"
#include "engine/mpa/id3v1_tag.h"
#include "engine/mpa/id3v2_tag.h"
#include "engine/mpa/lyrics3_tag.h"
#include "engine/mpa/mpa_source.h"
#include "engine/mpa/musicmatch_tag.h"
#include "engine/mpa/tags.h"
#include "engine/mpa/vbr_header.h"
#include "engine/mpa/vbri_header.h"
#include "engine/mpa/xing_header.h"

namespace sundrel {

namespace {

void RecordTags(const CTags& tags, CSourceFacts& facts) {
  std::size_t index = 0;
  // Tags of a kind not listed below are passed over.
  while (const CTag* tag = tags.GetNextTag(index)) {
    const CByteSpan span{tag->GetOffset(), tag->GetLength()};
    // A later tag of a kind replaces an earlier one.
    if (dynamic_cast<const CID3V1Tag*>(tag))
      facts.id3v1 = span;
    else if (dynamic_cast<const CID3V2Tag*>(tag))
      facts.id3v2 = span;
    else if (dynamic_cast<const CAPETag*>(tag))
      facts.ape = span;
    else if (dynamic_cast<const CLyrics3Tag*>(tag))
      facts.lyrics3 = span;
    else if (dynamic_cast<const CMusicMatchTag*>(tag))
      facts.musicMatch = span;
  }
}

}  // namespace

std::optional<CMPAFrameRef> NextFrame(const CMPASource& source, const CMPAFrameRef& frame) {
  CMPAFrameRef::Options exact;
  // The frame beyond the next one is not probed, which saves a header read per step, and the
  // search is held to the audio range.
  exact.checkNext = false;
  exact.exact = true;
  exact.reference = &source.GetReferenceFrame().header;
  exact.begin = source.GetAudioBegin();
  exact.end = source.GetAudioEnd();
  try {
    if (std::optional<CMPAFrameRef> next =
            CMPAFrameRef::Find(*frame.stream, frame.EndOffset(), exact))
      return next;
  } catch (const CMPAException&) {
    // A read error: the walk below meets it again and absorbs it as the walk does.
  }
  // The rare case (damage, or the end of the audio): the stream layer's own walk decides.
  return source.LocateFrame(FrameSearch::Next, &frame);
}

CSourceFacts GatherSourceFacts(const CMPASource& source) {
  CSourceFacts facts;
  facts.audioBegin = source.GetAudioBegin();
  facts.audioEnd = source.GetAudioEnd();
  RecordTags(source.GetTags(), facts);

  facts.firstFrame = source.LocateFrame(FrameSearch::First);
  if (!facts.firstFrame)
    return facts;
  const CMPAFrameRef& first = *facts.firstFrame;

  const CVBRHeader* vbr = source.GetVBRHeader();
  // The header counts only when its 4-byte signature lies wholly inside the first frame: for a
  // frame at 1000 of length 417, a headerOffset from 1000 to 1413 qualifies.
  if (vbr && vbr->headerOffset >= first.offset && vbr->headerOffset + 4 <= first.EndOffset()) {
    if (dynamic_cast<const CXINGHeader*>(vbr))
      facts.vbrKind = VBRFrameKind::Xing;
    else if (dynamic_cast<const CVBRIHeader*>(vbr))
      facts.vbrKind = VBRFrameKind::VBRI;
    facts.vbrSignatureOffset = static_cast<std::uint32_t>(vbr->headerOffset - first.offset);
  }

  if (facts.HasVBRFrame())
    facts.firstAudioFrame = source.LocateFrame(FrameSearch::Next, &first);
  else
    facts.firstAudioFrame = facts.firstFrame;
  return facts;
}

}  // namespace sundrel
