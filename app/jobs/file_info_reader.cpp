#include "app/jobs/file_info_reader.h"

#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/jobs/file_types.h"
#include "app/jobs/tag_read_stream.h"
#include "app/jobs/tag_texts.h"
#include "app/jobs/taglib_lock.h"
#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_file_stream.h"
#include "engine/mpa/mpa_source.h"
#include "engine/mpa/riff_wave.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/stream_length.h"

namespace sundrel {

namespace {

// Closes a file descriptor when it goes out of scope.
class CFd {
 public:
  explicit CFd(int fd) : fd_(fd) {}
  ~CFd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Closes the decoder's current file when it goes out of scope.
class CDecoderFile {
 public:
  explicit CDecoderFile(mpg123_handle* handle) : handle_(handle) {}
  ~CDecoderFile() { mpg123_close(handle_); }
  CDecoderFile(const CDecoderFile&) = delete;
  CDecoderFile& operator=(const CDecoderFile&) = delete;

 private:
  mpg123_handle* handle_;
};

void SetPlace(const std::filesystem::path& file, CListEntry& entry) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(file, error);
  if (error)
    full = file;
  entry.name = full.filename().string();
  entry.path = full.parent_path().string();
  if (entry.path.empty() || entry.path.back() != '/')
    entry.path += '/';
}

// "not MPEG audio", saying what the file is when it is a WAVE file of another format.
std::string NotMpegReason(const std::filesystem::path& file) {
  std::string reason = "not MPEG audio";
  try {
    CMPAFileStream stream(file.string());
    if (const std::optional<RiffWaveLayout> wave = ReadRiffWaveLayout(stream)) {
      char tag[8];
      std::snprintf(tag, sizeof tag, "0x%04X", static_cast<unsigned>(wave->formatTag));
      reason += wave->HoldsMpeg() ? " (a WAVE file whose MPEG data holds no frames)"
                                  : std::string(" (a WAVE file of format ") + tag + ")";
    }
  } catch (...) {
  }
  return reason;
}

// What the stream layer (which the cutter and the joiner read through) makes of the file.
struct StreamProbe {
  std::unique_ptr<CMPASource> source;  // null when it could not be opened
  std::string notMpeg;                 // why the file is no MPEG audio; "" when it may be
};

StreamProbe ProbeStream(const std::filesystem::path& file) {
  StreamProbe probe;
  try {
    probe.source = std::make_unique<CMPASource>(file.string());
  } catch (const CMPAException& error) {
    switch (error.GetErrorID()) {
      case CMPAException::NotMpegAudio:
      case CMPAException::EndOfFile:
      case CMPAException::NoFrameInTolerance:
        probe.notMpeg = NotMpegReason(file);
        break;
      default:
        break;  // damaged tags or headers: libmpg123's figures stand
    }
  } catch (...) {
    // A file the stream layer cannot open keeps libmpg123's figures.
  }
  return probe;
}

// The length as the cutter and the joiner will see the stream: its own VBR header (libmpg123
// reads no VBRI header and, without a header, estimates from the first frame and the whole
// file, tags included), the audio between the tags, or a walk over a VBR stream's frames.
// Empty when the stream layer finds no audio where libmpg123 did: its figure stands then.
std::optional<CStreamLength> MeasureLength(const CMPASource* source, bool exact) {
  if (!source)
    return std::nullopt;
  try {
    const CStreamLength length = MeasureStreamLength(*source, exact);
    if (length.frames > 0)
      return length;
  } catch (...) {
  }
  return std::nullopt;
}

void TakeLength(const CStreamLength& length, CListEntry& entry) {
  if (entry.samplesPerFrame <= 0 || entry.channels <= 0)
    return;
  entry.totalSamples = length.frames * static_cast<std::uint64_t>(entry.samplesPerFrame) *
                       static_cast<std::uint64_t>(entry.channels);
  if (entry.sampleRate > 0)
    entry.duration = static_cast<double>(entry.totalSamples) /
                     (static_cast<double>(entry.sampleRate) * entry.channels);
  // libmpg123 learns the bitrate mode from a Xing/Info frame only.
  if (length.variableBitrate && entry.bitrateMode == 1)
    entry.bitrateMode = 2;
}

// The stream properties through libmpg123; false when the decoder could not read a format,
// with "Trouble with mpg123: %s" as the entry's reason.
bool ReadStream(mpg123_handle* handle, int fd, bool accurateLength, CListEntry& entry,
                bool* lameHeader) {
  auto trouble = [&] {
    entry.unreadableReason = std::string("Trouble with mpg123: ") + mpg123_strerror(handle);
    return false;
  };
  CDecoderFile decoderFile(handle);
  if (mpg123_open_fd(handle, fd) != MPG123_OK)
    return trouble();
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK)
    return trouble();
  if (accurateLength)
    mpg123_scan(handle);
  // A LAME tag sits in a Xing or Info frame whose frame count libmpg123 has read: then its
  // length is the header's, as the stream layer would read it.
  long delay = -1;
  double unused = 0;
  *lameHeader =
      mpg123_getstate(handle, MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0;

  entry.sampleRate = static_cast<std::int32_t>(rate);
  entry.channels = channels;
  const off_t frames = mpg123_framelength(handle);
  const int samplesPerFrame = mpg123_spf(handle);
  if (frames > 0 && samplesPerFrame > 0 && channels > 0) {
    entry.totalSamples = static_cast<std::uint64_t>(samplesPerFrame) *
                         static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(frames);
  }
  if (rate > 0 && channels > 0)
    entry.duration =
        static_cast<double>(entry.totalSamples) / (static_cast<double>(rate) * channels);

  mpg123_frameinfo info{};
  if (mpg123_info(handle, &info) == MPG123_OK) {
    entry.mpegVersion = static_cast<std::int8_t>(info.version + 1);
    entry.layer = MpegLayerFromNumber(info.layer);
    entry.bitrateMode = static_cast<std::int8_t>(info.vbr + 1);
    if (info.layer == 1)
      entry.samplesPerFrame = 384;
    else if (info.layer == 2 || info.version == MPG123_1_0)
      entry.samplesPerFrame = 1152;
    else
      entry.samplesPerFrame = 576;
  }
  return true;
}

}  // namespace

CFileInfoReader::CFileInfoReader() {
  if (!EnsureMpg123Initialized()) {
    error_ = "libmpg123 could not be initialised";
    return;
  }
  int code = MPG123_OK;
  handle_ = mpg123_new(nullptr, &code);
  if (handle_ == nullptr) {
    error_ = mpg123_plain_strerror(code);
    return;
  }
  // Reading properties must stay silent: a damaged file is shown as such in the list.
  mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
}

CFileInfoReader::~CFileInfoReader() {
  if (handle_ != nullptr)
    mpg123_delete(handle_);
}

CListEntry CFileInfoReader::Read(const std::filesystem::path& file, bool accurateLength) {
  CListEntry entry;
  SetPlace(file, entry);
  entry.entryKind = kEntryKindFile;
  const auto refuse = [&entry](std::string reason) {
    entry.unreadable = true;
    entry.unreadableReason = std::move(reason);
    entry.duration = 0;
    return entry;
  };
  const auto systemError = [](const char* what) {
    return std::string(what) + " (" + std::strerror(errno) + ")";
  };

  // Only regular files are opened: a FIFO or a device would block or never end.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0)
    return refuse(errno == ENOENT ? "no such file" : systemError("cannot be read"));
  if (!S_ISREG(info.st_mode))
    return refuse("not a regular file");
  entry.sizeMB = static_cast<double>(info.st_size) / 1048576.0;
  entry.lastWriteTime = static_cast<std::int64_t>(info.st_mtime);

  CFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return refuse(systemError("cannot be read"));
  // The stamp of the file opened, which a job compares with the file it finds.
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    entry.stamp.recorded = true;
    entry.stamp.size = static_cast<std::uint64_t>(info.st_size);
    entry.stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                             static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  }
  if (info.st_size == 0)
    return refuse("empty file (0 bytes)");
  if (handle_ == nullptr)
    return refuse(error_);
  // libmpg123 takes almost anything for a stream (a WAVE file of PCM samples reads as Layer
  // I); what the cutter and the joiner cannot find frames in is no MPEG audio for the list.
  const StreamProbe probe = ProbeStream(file);
  if (!probe.notMpeg.empty())
    return refuse(probe.notMpeg);

  bool lameHeader = false;
  bool readable = ReadStream(handle_, fd.get(), false, entry, &lameHeader);
  std::optional<CStreamLength> length;
  if (readable) {
    length = MeasureLength(probe.source.get(), accurateLength);
    // A LAME tag libmpg123 has read gives the header's count already, unless the file is
    // shorter than the header says: the list then shows the frames present.
    if (length && lameHeader && !accurateLength && length->origin == LengthOrigin::kHeader)
      length.reset();
    else if (length) {
      TakeLength(*length, entry);
      if (length->headerFrames > length->frames && entry.sampleRate > 0)
        entry.headerDuration =
            static_cast<double>(length->headerFrames) * entry.samplesPerFrame / entry.sampleRate;
    }
    if (!length && accurateLength && ::lseek(fd.get(), 0, SEEK_SET) == 0) {
      // The stream layer found no audio here: libmpg123 counts the frames instead.
      readable = ReadStream(handle_, fd.get(), true, entry, &lameHeader);
    }
  }

  // Tags and bitrate: TagLib reads the same descriptor, read-only.
  CTagReadStream stream(fd.get(), file.string(), static_cast<std::int64_t>(info.st_size));
  {
    const auto lock = LockTagLibForReading();
    TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), true);
    if (mpeg.isValid()) {
      if (readable)
        ReadTagTexts(mpeg, entry);
      if (const TagLib::AudioProperties* properties = mpeg.audioProperties())
        entry.bitrate = ListBitrate(properties->bitrate(), UpperExtension(file));
    }
  }
  // Without a header TagLib takes a VBR stream's bitrate from its first frame; the walk
  // gives the average.
  if (readable && length && length->origin == LengthOrigin::kWalk && length->variableBitrate &&
      entry.duration > 0) {
    const double kbps = static_cast<double>(length->audioBytes) * 8.0 / entry.duration / 1000.0;
    entry.bitrate = ListBitrate(static_cast<int>(std::lround(kbps)), UpperExtension(file));
  }

  if (!readable)
    return refuse(entry.unreadableReason);
  if (entry.sampleRate <= 0 || entry.channels <= 0 || entry.totalSamples == 0)
    return refuse("no audio format or frames found");
  return entry;
}

int ListBitrate(int taglibKbps, const std::string& upperExtension) {
  if (upperExtension == "MP1")
    return static_cast<int>(std::lround(taglibKbps * 1.024));
  return taglibKbps;
}

}  // namespace sundrel
