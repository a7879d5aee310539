// Errors of the stream layer. Thrown by value; frame walking absorbs them, callers that
// open files report them.
#pragma once

#include <string>

namespace sundrel {

class CMPAException {
 public:
  enum ErrorID {
    ErrOpenFile = 0,
    ErrSetPosition = 1,
    ErrReadFile = 2,
    NoVBRHeader = 3,
    IncompleteVBRHeader = 4,
    NoFrameInTolerance = 5,
    EndOfFile = 6,
    HeaderCorrupt = 7,
    FreeBitrate = 8,
    IncompatibleHeader = 9,
    CorruptLyricsTag = 10,
    // The file is something else: a RIFF/WAVE file of another format, or bytes in which no
    // run of MPEG audio frames follows the first header.
    NotMpegAudio = 11,
  };

  // fileName and functionName may be empty ("none"). When appendSystemText is set, the
  // current errno is captured now and its strerror text ends the message.
  explicit CMPAException(ErrorID id, std::string fileName = {}, std::string functionName = {},
                         bool appendSystemText = false);
  virtual ~CMPAException() = default;
  CMPAException(const CMPAException&) = default;
  CMPAException& operator=(const CMPAException&) = default;

  ErrorID GetErrorID() const { return id_; }
  const std::string& GetFileName() const { return fileName_; }
  const std::string& GetFunctionName() const { return functionName_; }

  // "<call>: '<file>'\n<text>[\n<system text>]", composed once and cut to 255 characters.
  const std::string& GetErrorDescription() const;

  static const char* ErrorText(ErrorID id);

 private:
  ErrorID id_;
  std::string fileName_;
  std::string functionName_;
  bool appendSystemText_ = false;
  int systemError_ = 0;
  mutable std::string message_;
};

class CMPAEndOfFileException : public CMPAException {
 public:
  explicit CMPAEndOfFileException(std::string fileName)
      : CMPAException(EndOfFile, std::move(fileName)) {}
};

}  // namespace sundrel
