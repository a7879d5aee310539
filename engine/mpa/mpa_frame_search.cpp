#include "engine/mpa/mpa_frame_search.h"

#include "engine/mpa/mpa_notice.h"

namespace sundrel {

namespace {

constexpr std::uint64_t kMaxScanSteps = 0x10000000;
// Positions tried around the expected one in an exact search, in this order.
constexpr std::int64_t kExactDeltas[] = {0, 1, -1, 2, -2, 3, -3};

enum class Probe { Found, NoSync, Rejected };

// Tests one position that is known to have 4 bytes inside the range.
Probe TryPosition(CMPAStream& stream, std::uint64_t offset, const HeaderSearch& how,
                  std::optional<CMPAHeader>& header, CMPAException::ErrorID& error) {
  std::uint64_t at = offset;
  const std::uint8_t* bytes = stream.ReadBytes(4, at, false, how.reverse);
  if (!CMPAHeader::IsSyncCandidate(bytes))
    return Probe::NoSync;
  header = CMPAHeader::TryParse(bytes, &error);
  if (header && how.reference && !header->IsCompatibleWith(*how.reference)) {
    header.reset();
    error = CMPAException::IncompatibleHeader;
  }
  if (!header) {
    MPADebugOutput("Exception at construction of MPAHeader.");
    return Probe::Rejected;
  }
  if (header->frameLength() > how.end - offset) {
    // A frame cut short by the end of the range (a truncated file, or a false sync in
    // the last bytes before a tag) is no frame to copy.
    header.reset();
    error = CMPAException::EndOfFile;
    return Probe::Rejected;
  }
  return Probe::Found;
}

std::optional<CMPAHeader> FindExact(CMPAStream& stream, std::uint64_t& offset,
                                    const HeaderSearch& how, CMPAException::ErrorID& error) {
  const std::uint64_t expected = offset;
  if (expected > how.end) {
    error = CMPAException::EndOfFile;
    return std::nullopt;
  }
  for (std::int64_t delta : kExactDeltas) {
    if (delta < 0 && expected < how.begin + static_cast<std::uint64_t>(-delta))
      continue;  // before the range: nothing to find there
    const std::uint64_t at = expected + static_cast<std::uint64_t>(delta);
    if (at < how.begin)
      continue;
    if (at > how.end - 4) {
      error = CMPAException::EndOfFile;
      return std::nullopt;
    }
    std::optional<CMPAHeader> header;
    switch (TryPosition(stream, at, how, header, error)) {
      case Probe::Found:
        offset = at;
        return header;
      case Probe::Rejected:
        return std::nullopt;
      case Probe::NoSync:
        break;
    }
  }
  error = CMPAException::NoFrameInTolerance;
  return std::nullopt;
}

std::optional<CMPAHeader> FindScanning(CMPAStream& stream, std::uint64_t& offset,
                                       const HeaderSearch& how, CMPAException::ErrorID& error) {
  // A start outside the range begins the scan at the range's near edge.
  std::uint64_t at = offset;
  if (how.reverse && at > how.end - 4)
    at = how.end - 4;
  if (!how.reverse && at < how.begin)
    at = how.begin;
  for (std::uint64_t step = 1;; ++step) {
    if (at < how.begin || at > how.end - 4) {
      error = CMPAException::EndOfFile;
      return std::nullopt;
    }
    std::optional<CMPAHeader> header;
    if (TryPosition(stream, at, how, header, error) == Probe::Found) {
      offset = at;
      return header;
    }
    if (step >= kMaxScanSteps) {
      error = CMPAException::NoFrameInTolerance;
      return std::nullopt;
    }
    if (how.reverse) {
      if (at == 0) {
        error = CMPAException::EndOfFile;
        return std::nullopt;
      }
      --at;
    } else {
      ++at;
    }
  }
}

}  // namespace

std::optional<CMPAHeader> FindHeader(CMPAStream& stream, std::uint64_t& offset,
                                     const HeaderSearch& how, CMPAException::ErrorID& error) {
  if (how.end < 4 || how.begin > how.end - 4) {
    error = CMPAException::EndOfFile;
    return std::nullopt;
  }
  return how.exact ? FindExact(stream, offset, how, error)
                   : FindScanning(stream, offset, how, error);
}

}  // namespace sundrel
