#include <sndfile.h>

#include <algorithm>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/decode_command.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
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
  void operator()(SNDFILE* file) const { sf_close(file); }
};

using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// The recording opened from its start.
SoundFile openSound(std::istream& stream, SF_INFO& info) {
  stream.clear();
  stream.seekg(0);
  info = SF_INFO{};
  return SoundFile(sf_open_virtual(&streamIo, SFM_READ, &info, &stream));
}

// Past a damage at `frame`: the recording opened again and taken further and further on (a FLAC
// reads again from its next whole frame), up to its end; the frame it reads from, if any.
std::optional<sf_count_t> resume(std::istream& stream, SoundFile& file, sf_count_t frame,
                                 sf_count_t frames) {
  for (sf_count_t skip = kFramesPerChunk; frame + skip < frames; skip *= 2) {
    SF_INFO info{};
    file = openSound(stream, info);
    if (!file) {
      return std::nullopt;
    }
    const sf_count_t at = sf_seek(file.get(), frame + skip, SEEK_SET);
    if (at > frame) {
      return at;
    }
  }
  return std::nullopt;
}

std::string timeOf(sf_count_t frame, int rate) {
  return timeText(static_cast<double>(frame) / rate);
}

// The blocks of one recording, read in chunks. A recording damaged from some point on (a FLAC
// that lost its frames' sync, a read that failed) gives what came before, and what comes after
// where it reads again; one cut short gives what it holds.
std::optional<Failure> readTake(const Run& run, Take& take) {
  messages::print(run.console, messages::kOpening, {take.name});
  auto opened = run.files.openInput(take.name);
  if (!opened) {
    return Failure{FailureKind::InputNotFound, take.name, opened.error()};
  }
  std::istream& stream = **opened;
  SF_INFO info{};
  SoundFile file = openSound(stream, info);
  if (!file || info.channels <= 0 || info.samplerate <= 0) {
    return Failure{stream.bad() ? FailureKind::InputReadFailed : FailureKind::RecordingUnreadable,
                   take.name, files::readError(stream)};
  }
  if (auto refused = rateRefused(take.name, info.samplerate)) {
    return refused;
  }
  const auto channels = static_cast<std::size_t>(info.channels);
  // the frames its header announces, where it can be read again past a damage
  const sf_count_t announced = info.seekable != 0 ? info.frames : 0;
  recording::RecordingDecoder decoder(info.samplerate, static_cast<unsigned>(channels));
  std::vector<float> samples(static_cast<std::size_t>(kFramesPerChunk) * channels);
  sf_count_t total = 0;
  for (;;) {
    const sf_count_t frames = sf_readf_float(file.get(), samples.data(), kFramesPerChunk);
    if (frames > 0) {
      decoder.add(std::span(samples).first(static_cast<std::size_t>(frames) * channels));
      total += frames;
      continue;
    }
    const bool failed = stream.bad() || sf_error(file.get()) != SF_ERR_NO_ERROR;
    if (!failed && total >= announced) {
      break;
    }
    const std::optional<sf_count_t> resumed = resume(stream, file, total, announced);
    if (!resumed && !failed) {
      // a FLAC whose damaged frames were passed over ends early, as does one cut short
      messages::print(
          run.console, messages::kRecordingShort,
          {take.name, timeOf(total, info.samplerate), timeOf(announced, info.samplerate)});
      break;
    }
    messages::print(run.console, messages::kRecordingDamagedAt,
                    {take.name, timeOf(total, info.samplerate)});
    if (!resumed) {
      break;
    }
    // what could not be read is silence: the times stay the recording's
    std::fill(samples.begin(), samples.end(), 0.0F);
    for (sf_count_t left = *resumed - total; left > 0; left -= kFramesPerChunk) {
      const auto silent = static_cast<std::size_t>(std::min(left, kFramesPerChunk));
      decoder.add(std::span(samples).first(silent * channels));
    }
    total = *resumed;
    messages::print(run.console, messages::kRecordingResumedAt,
                    {take.name, timeOf(total, info.samplerate)});
  }
  take.blocks = decoder.finish();
  take.unframed = decoder.unframed();
  reportTake(run, take, static_cast<double>(total) / info.samplerate);
  return std::nullopt;
}

}  // namespace

std::optional<Failure> decodeRecordings(const Run& run, const std::string& imageName,
                                        std::span<const std::string> recordings) {
  messages::print(run.console, messages::kCreating, {imageName});
  if (std::any_of(recordings.begin(), recordings.end(),
                  [&run, &imageName](const std::string& name) {
                    return files::isSameFile(run.files, name, outputFile(imageName));
                  })) {
    return Failure{FailureKind::OutputIsInput, imageName};
  }
  // created before any recording is read: a place where it cannot be written is said first
  auto image = run.files.createImage(outputFile(imageName));
  if (!image) {
    return Failure{FailureKind::OutputNotCreated, imageName, image.error()};
  }
  std::vector<Take> takes;
  for (const std::string& name : recordings) {
    Take& take = takes.emplace_back(Take{.name = name, .blocks = {}, .unframed = {}});
    if (auto failure = readTake(run, take)) {
      takes.pop_back();
      if (auto stop = leaveAside(run, *failure, recordings.size())) {
        return stop;
      }
    }
  }
  return writeDecodedTape(run, imageName, **image, takes);
}

}  // namespace brelkom
