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

}  // namespace

BENCHMARK_MAIN();
