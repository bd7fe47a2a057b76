#include <sndfile.h>

#include <algorithm>
#include <istream>
#include <memory>
#include <vector>

#include "driver/decode_command.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "driver/sound_library.hpp"
#include "recording/recording_decoder.hpp"

namespace brelkom {

namespace {

constexpr sf_count_t kFramesPerChunk = 8192;

// libsndfile reads the stream the file system gives, through these.
sf_count_t streamLength(void* data) {
  auto& stream = *static_cast<std::istream*>(data);
  const auto at = stream.tellg();
  stream.seekg(0, std::ios::end);
  const auto end = stream.tellg();
  stream.seekg(at);
  return end;
}

sf_count_t streamSeek(sf_count_t offset, int whence, void* data) {
  auto& stream = *static_cast<std::istream*>(data);
  stream.clear(stream.rdstate() & ~std::ios::eofbit & ~std::ios::failbit);
  const auto direction = whence == SEEK_SET   ? std::ios::beg
                         : whence == SEEK_CUR ? std::ios::cur
                                              : std::ios::end;
  stream.seekg(offset, direction);
  return stream.tellg();
}

sf_count_t streamRead(void* buffer, sf_count_t count, void* data) {
  auto& stream = *static_cast<std::istream*>(data);
  stream.read(static_cast<char*>(buffer), count);
  return stream.gcount();
}

sf_count_t streamWrite(const void* /*buffer*/, sf_count_t /*count*/, void* /*data*/) { return 0; }

sf_count_t streamTell(void* data) {
  auto& stream = *static_cast<std::istream*>(data);
  stream.clear(stream.rdstate() & ~std::ios::eofbit & ~std::ios::failbit);
  return stream.tellg();
}

SF_VIRTUAL_IO streamIo{.get_filelen = streamLength,
                       .seek = streamSeek,
                       .read = streamRead,
                       .write = streamWrite,
                       .tell = streamTell};

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { soundLibrary()->close(file); }
};

// The blocks of one recording, read in chunks.
std::optional<Failure> readTake(const Run& run, Take& take) {
  messages::print(run.console, messages::kOpening, {take.name});
  auto opened = run.files.openInput(take.name);
  if (!opened) {
    return Failure{FailureKind::InputNotFound, take.name, opened.error()};
  }
  std::istream& stream = **opened;
  SF_INFO info{};
  const std::unique_ptr<SNDFILE, SoundFileCloser> file(
      soundLibrary()->openVirtual(&streamIo, SFM_READ, &info, &stream));
  if (!file || info.channels <= 0 || info.samplerate <= 0) {
    return Failure{stream.bad() ? FailureKind::InputReadFailed : FailureKind::RecordingUnreadable,
                   take.name, files::readError(stream)};
  }
  recording::RecordingDecoder decoder(info.samplerate, static_cast<unsigned>(info.channels));
  std::vector<float> samples(static_cast<std::size_t>(kFramesPerChunk * info.channels));
  sf_count_t frames = 0;
  sf_count_t total = 0;
  while ((frames = soundLibrary()->readFloatFrames(file.get(), samples.data(), kFramesPerChunk)) >
         0) {
    decoder.add(std::span(samples).first(static_cast<std::size_t>(frames * info.channels)));
    total += frames;
  }
  if (stream.bad() || soundLibrary()->error(file.get()) != SF_ERR_NO_ERROR) {
    return Failure{FailureKind::InputReadFailed, take.name, files::readError(stream)};
  }
  take.blocks = decoder.finish();
  take.unframed = decoder.unframed();
  reportTake(run, take, static_cast<double>(total) / info.samplerate);
  return std::nullopt;
}

}  // namespace

std::optional<Failure> decodeRecordings(const Run& run, const std::string& imageName,
                                        std::span<const std::string> recordings) {
  if (soundLibrary() == nullptr) {
    return Failure{FailureKind::SoundLibraryMissing, kSoundLibraryFile};
  }
  messages::print(run.console, messages::kCreating, {imageName});
  if (std::any_of(recordings.begin(), recordings.end(),
                  [&run, &imageName](const std::string& name) {
                    return files::isSameFile(run.files, name, outputFile(imageName));
                  })) {
    return Failure{FailureKind::OutputIsInput, imageName};
  }
  std::vector<Take> takes;
  for (const std::string& name : recordings) {
    if (auto failure =
            readTake(run, takes.emplace_back(Take{.name = name, .blocks = {}, .unframed = {}}))) {
      return failure;
    }
  }
  return writeDecodedTape(run, imageName, takes);
}

}  // namespace brelkom
