/*
 * Builds and finds test data: repository and corpus paths, fixture audio made by spawning sox,
 * lame or twolame, hand-built WAVE bytes, and scoped helpers for unreadable files and temporary
 * folders. Every generated fixture goes through Generate. Generate returns a cached file in
 * FixtureDir() when one exists. Otherwise it runs the command through RunProgram into a temporary
 * name for this process and renames the result into place. GetFixture finds a recipe in a static
 * table, makes or reuses a tone WAV keyed by rate and channels, then encodes it under the recipe's
 * name; failures are thrown as exceptions.
 */
#include "tests/support/fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

// Declared here so the spawned child gets this process's environment unchanged.
extern char** environ;

namespace sundrel::test {

namespace fs = std::filesystem;

fs::path SourceDir() {
  return fs::path(SUNDREL_SOURCE_DIR);
}
fs::path CorpusDir() {
  return SourceDir() / "tests" / "corpus";
}

fs::path FixtureDir() {
  fs::path dir(SUNDREL_FIXTURE_DIR);
  fs::create_directories(dir);
  return dir;
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty())
    return -1;
  // posix_spawnp needs a null-terminated array of mutable char pointers; these point into argv's
  // strings, which outlive the call.
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipefd[2] = {-1, -1};
  if (output && pipe(pipefd) != 0)
    return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addclose(&actions, pipefd[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  // posix_spawnp searches PATH for args[0]; rc is nonzero when the child could not be started.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end, or the read loop below would never see end of
  // file after the child exits.
  if (output)
    close(pipefd[1]);
  if (rc != 0) {
    if (output)
      close(pipefd[0]);
    return -1;
  }
  if (output) {
    output->clear();
    std::array<char, 65536> buf;
    ssize_t n;
    // The pipe is drained to end of file before waiting, so a child that writes more than the pipe
    // holds never blocks on a full pipe.
    while ((n = read(pipefd[0], buf.data(), buf.size())) > 0)
      output->append(buf.data(), n);
    close(pipefd[0]);
  }
  int status = 0;
  // Retried when a signal interrupts the wait; any other failure returns -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Tests may run in parallel processes: build under a private name, then rename into place.
fs::path TemporarySibling(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  // For tone_44100_2.wav in process 1234 the first name is tone_44100_2.wav.tmp1234_0.wav; the
  // target's extension stays last so sox, which picks the output format from it, writes the same
  // format.
  return target.parent_path() / (target.filename().string() + ".tmp" + std::to_string(getpid()) +
                                 "_" + std::to_string(counter++) + target.extension().string());
}

fs::path Generate(const fs::path& target, const std::vector<std::string>& argvWithoutOutput,
                  const std::vector<std::string>& argvTail = {}) {
  // An existing target is reused as it is; nothing checks its content or the settings that made
  // it.
  if (fs::exists(target))
    return target;
  fs::path tmp = TemporarySibling(target);
  std::vector<std::string> argv = argvWithoutOutput;
  // The output path goes between the given arguments and argvTail, so sox gets its effects after
  // the output file and the encoders get the output after the input WAV.
  argv.push_back(tmp.string());
  argv.insert(argv.end(), argvTail.begin(), argvTail.end());
  int rc = RunProgram(argv);
  // A zero exit without an output file also counts as failure; the leftover temporary is removed,
  // ignoring errors, and the whole command line goes into the exception.
  if (rc != 0 || !fs::exists(tmp)) {
    std::error_code ec;
    fs::remove(tmp, ec);
    std::string cmd;
    for (const auto& a : argv)
      cmd += a + " ";
    throw std::runtime_error("fixture generation failed: " + cmd);
  }
  fs::rename(tmp, target);
  return target;
}

}  // namespace

fs::path MakeWav(const std::string& name, int rate, int channels,
                 const std::vector<std::string>& effects) {
  // -R: sox dithers with a fixed seed, so a fixture is the same bytes whichever test
  // process makes it (two may, side by side; the last rename wins).
  std::vector<std::string> argv = {
      "sox", "-R", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16"};
  return Generate(FixtureDir() / name, argv, effects);
}

fs::path MakeMixedWav(const std::string& name, const std::vector<fs::path>& layers) {
  std::vector<std::string> argv = {"sox", "-R", "-m"};
  for (const fs::path& layer : layers) {
    // -v 1 before each input overrides the scaling that sox -m otherwise applies to mixed inputs.
    argv.insert(argv.end(), {"-v", "1"});
    argv.push_back(layer.string());
  }
  return Generate(FixtureDir() / name, argv);
}

fs::path MakeEncoded(const std::string& name, const fs::path& wav, const std::string& program,
                     const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program, "--quiet"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Generate then appends the output path, giving for example lame --quiet -b 128 <wav>
  // <temporary>.
  argv.push_back(wav.string());
  return Generate(FixtureDir() / name, argv);
}

namespace {

struct FixtureRecipe {
  Fixture id;
  const char* name;
  int rate;
  int channels;
  const char* program;
  std::vector<std::string> args;
};

const std::vector<FixtureRecipe>& Recipes() {
  // Built once on first call; its order is the order AllFixtures returns.
  static const std::vector<FixtureRecipe> recipes = {
      {Fixture::kMpeg1L3Cbr128Stereo,
       "mpeg1_l3_cbr128_stereo.mp3",
       44100,
       2,
       "lame",
       {"-b", "128"}},
      {Fixture::kMpeg1L3VbrStereo, "mpeg1_l3_vbr_stereo.mp3", 44100, 2, "lame", {"-V", "4"}},
      {Fixture::kMpeg2L3Cbr64Mono, "mpeg2_l3_cbr64_mono.mp3", 22050, 1, "lame", {"-b", "64"}},
      {Fixture::kMpeg2L3VbrStereo, "mpeg2_l3_vbr_stereo.mp3", 24000, 2, "lame", {"-V", "6"}},
      {Fixture::kMpeg25L3Cbr32Mono, "mpeg25_l3_cbr32_mono.mp3", 11025, 1, "lame", {"-b", "32"}},
      {Fixture::kMpeg1L3Cbr128NoTag,
       "mpeg1_l3_cbr128_notag.mp3",
       44100,
       2,
       "lame",
       {"-t", "-b", "128"}},
      {Fixture::kMpeg1L3CrcStereo,
       "mpeg1_l3_crc_stereo.mp3",
       44100,
       2,
       "lame",
       {"-p", "-b", "160"}},
      {Fixture::kMpeg1L2Stereo, "mpeg1_l2_stereo.mp2", 44100, 2, "twolame", {"-b", "192"}},
      {Fixture::kMpeg1L2Mono,
       "mpeg1_l2_mono.mp2",
       48000,
       1,
       "twolame",
       {"-b", "96", "--mode", "mono"}},
  };
  return recipes;
}

const FixtureRecipe& RecipeOf(Fixture fixture) {
  for (const auto& r : Recipes())
    if (r.id == fixture)
      return r;
  throw std::logic_error("unknown fixture");
}

}  // namespace

fs::path GetFixture(Fixture fixture) {
  const FixtureRecipe& r = RecipeOf(fixture);
  // A tone that changes pitch, so that neighbouring frames differ and a lost or doubled
  // frame is visible in the bytes.
  fs::path wav =
      MakeWav("tone_" + std::to_string(r.rate) + "_" + std::to_string(r.channels) + ".wav", r.rate,
              r.channels, {"synth", "6", "sine", "300-1200", "vol", "0.5"});
  return MakeEncoded(r.name, wav, r.program, r.args);
}

std::vector<Fixture> AllFixtures() {
  std::vector<Fixture> all;
  for (const auto& r : Recipes())
    all.push_back(r.id);
  return all;
}

std::string FixtureName(Fixture fixture) {
  return RecipeOf(fixture).name;
}

std::vector<std::uint8_t> WaveFileBytes(std::uint16_t formatTag,
                                        const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes;
  const auto text = [&](const char* id) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<std::uint8_t>(id[i]));
  };
  const auto le = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  text("RIFF");
  le(0, 4);  // patched below
  text("WAVE");
  text("fmt ");
  le(16, 4);
  le(formatTag, 2);
  le(2, 2);          // channels
  le(44100, 4);      // sample rate
  le(44100 * 4, 4);  // byte rate
  le(4, 2);          // block align
  le(formatTag == 1 ? 16 : 0, 2);
  text("LIST");
  // The LIST chunk holds five bytes, INFO and one letter; RIFF chunks are padded to even length,
  // so a zero follows that the size does not count.
  le(5, 4);
  text("INFO");
  bytes.push_back('x');
  bytes.push_back(0);  // pad byte of the odd-sized chunk
  text("data");
  le(static_cast<std::uint32_t>(data.size()), 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  // Everything after the RIFF id and size field: 50 header bytes plus the data, so 100 data bytes
  // give 150 here in a 158-byte file.
  const auto riffSize = static_cast<std::uint32_t>(bytes.size() - 8);
  for (int i = 0; i < 4; ++i)
    bytes[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
  return bytes;
}

CUnreadableFile::CUnreadableFile(fs::path file) : file_(std::move(file)) {
  std::error_code error;
  fs::permissions(file_, fs::perms::none, error);
  std::ifstream probe(file_, std::ios::binary);
  // Effective only if the permission change worked and opening now fails, which is not so for a
  // process that ignores file permissions.
  effective_ = !error && !probe;
}

CUnreadableFile::~CUnreadableFile() {
  std::error_code error;
  // Sets owner read and write rather than the file's earlier mode, and ignores failures so the
  // destructor does not throw.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write, error);
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so failing to open and failing to write both throw.
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
  std::random_device rd;
  // Up to 100 random names are tried; create_directory returns false when the name already exists,
  // and the next name is drawn.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() /
                         ("sundrel_test_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace sundrel::test
