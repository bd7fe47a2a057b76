// The conversion in memory, reader and writer over memory streams, in bytes of input data per
// second: what the program costs apart from the file system.

#include <benchmark/benchmark.h>

#include <streambuf>
#include <string>
#include <variant>
#include <vector>

#include "fixtures.hpp"
#include "in_memory_conversion.hpp"

namespace {

using namespace brelkom;

constexpr std::size_t kDataChunkSize = std::size_t{256} * 1024;  // as the program reads

// Reads from bytes that stay where they are.
class MemoryInput : public std::streambuf {
 public:
  explicit MemoryInput(std::string& bytes) {
    setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
  }
};

// Appends to a vector whose capacity is kept from one run to the next.
class MemoryOutput : public std::streambuf {
 public:
  std::vector<char> bytes;

 protected:
  std::streamsize xsputn(const char* data, std::streamsize length) override {
    bytes.insert(bytes.end(), data, data + length);
    return length;
  }
  int_type overflow(int_type byte) override {
    bytes.push_back(traits_type::to_char_type(byte));
    return byte;
  }
};

void convertInMemory(benchmark::State& state) {
  const auto dataLength = static_cast<std::size_t>(state.range(0));
  std::string file = testing::nanoreseauFile(0, 0, testing::randomBytes(dataLength, 1));
  const k5::CassetteName name = {'B', 'E', 'N', 'C', 'H', ' ', ' ', ' ', 'B', 'I', 'N'};
  MemoryOutput outputBuffer;
  outputBuffer.bytes.reserve(file.size() * 2);
  for (auto _ : state) {
    MemoryInput inputBuffer(file);
    std::istream input(&inputBuffer);
    outputBuffer.bytes.clear();
    std::ostream output(&outputBuffer);
    const auto header =
        std::get<nanoreseau::NanoreseauHeader>(nanoreseau::readNanoreseauHeader(input));
    nanoreseau::DataReader data(input, header.endOffset);
    testing::convertInMemory(output, name, header, data, kDataChunkSize);
    benchmark::DoNotOptimize(outputBuffer.bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dataLength));
}

BENCHMARK(convertInMemory)->Arg(1024)->Arg(0xFFFFFF - 128)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
