#pragma once

// The conversion of one file between two streams, as the driver runs it over files: for the
// fuzzer and the benchmarks.

#include <algorithm>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <span>

#include "k5/k5_image.hpp"
#include "nanoreseau/nanoreseau_file.hpp"

namespace brelkom::testing {

// Writes the whole image of what `data` delivers, reading `chunkLength` bytes at a time.
inline void convertInMemory(std::ostream& output, const k5::CassetteName& name,
                            const nanoreseau::NanoreseauHeader& header,
                            nanoreseau::DataReader& data, std::size_t chunkLength) {
  k5::K5ImageWriter image(output);
  image.writeHeaderBlock(name, header.fileType, header.fileMode);
  const std::size_t size = std::max<std::size_t>(chunkLength, 1);
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  const std::span chunk(buffer.get(), size);
  std::size_t length = 0;
  while ((length = data.readDataChunk(chunk)) > 0) {
    image.appendData(chunk.first(length));
  }
  image.finishDataBlocks();
  image.writeEndBlock();
  image.writeTrailer();
}

}  // namespace brelkom::testing
