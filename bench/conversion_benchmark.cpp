// The whole run of the command over files in memory, in bytes of input data per second: what the
// program costs apart from the file system and the process.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.hpp"
#include "files/file_system.hpp"
#include "fixtures.hpp"

namespace {

using namespace brelkom;

void convertInMemory(benchmark::State& state) {
  const auto dataLength = static_cast<std::size_t>(state.range(0));
  files::MemoryFileSystem files;
  files.add("bench.bin", testing::nanoreseauFile(0, 0, testing::randomBytes(dataLength, 1)));
  const std::vector<std::string> arguments = {"bench.bin"};
  for (auto _ : state) {
    std::ostringstream console;
    const ExitStatus status = runCommandLine(files, arguments, console);
    if (status != kSuccess) {
      state.SkipWithError(console.str().c_str());
      break;
    }
    benchmark::DoNotOptimize(files.contents());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dataLength));
}

BENCHMARK(convertInMemory)->Arg(1024)->Arg(0xFFFFFF - 128)->Unit(benchmark::kMicrosecond);

// --list of a MiB of leaders that no sync follows (runs of `state.range(0)` bytes 0x01, each
// ended by another byte), in bytes of image per second: every byte read once.
void listLeadersInMemory(benchmark::State& state) {
  constexpr std::size_t kImageLength = std::size_t{1} << 20;
  const auto run = static_cast<std::size_t>(state.range(0));
  testing::Bytes image;
  while (image.size() < kImageLength) {
    image.insert(image.end(), run, 0x01);
    image.push_back(0x02);
  }
  image.resize(kImageLength);
  files::MemoryFileSystem files;
  files.add("leaders.k7", testing::toString(image));
  const std::vector<std::string> arguments = {"--list", "leaders.k7"};
  for (auto _ : state) {
    std::ostringstream console;
    runCommandLine(files, arguments, console);
    benchmark::DoNotOptimize(console.str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageLength));
}

BENCHMARK(listLeadersInMemory)->Arg(30000)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
