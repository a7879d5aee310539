// Walks every frame of one file with LocateFrame First/Next, as the lossless cutter and
// joiner do, and reports the speed.
//
//   frame_walk_bench <file> [repetitions]
//
// Each repetition opens the file anew (tags, reference frame, VBR header) and walks it to
// the end. Prints the frame count, the median seconds of one walk and frames per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_source.h"

namespace {

long long WalkOnce(const std::string& path) {
  sundrel::CMPASource source(path);
  long long frames = 0;
  for (auto f = source.LocateFrame(sundrel::FrameSearch::First); f;
       f = source.LocateFrame(sundrel::FrameSearch::Next, &*f))
    ++frames;
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file> [repetitions]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  try {
    long long frames = 0;
    std::vector<double> seconds;
    for (int i = 0; i < repetitions; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const long long walked = WalkOnce(path);
      seconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (i > 0 && walked != frames) {
        std::fprintf(stderr, "frame count changed between walks: %lld, %lld\n", frames, walked);
        return 1;
      }
      frames = walked;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("frames %lld\nseconds %.6f\nframes_per_second %.0f\n", frames, median,
                median > 0 ? frames / median : 0.0);
  } catch (const sundrel::CMPAException& e) {
    std::fprintf(stderr, "%s\n", e.GetErrorDescription().c_str());
    return 1;
  }
  return 0;
}
