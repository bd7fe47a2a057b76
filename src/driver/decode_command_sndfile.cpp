#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/decode_command.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "driver/sound_library.hpp"
#include "recording/recording_decoder.hpp"
#include "tape/tape_files.hpp"
#include "tape/tape_format.hpp"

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

// The samples of a WAV file as its header places them: where they start, and the length its
// "data" chunk announces.
//
//   offset  size  content
//   0       4     "RIFF", then the length of what follows (4 bytes, little-endian)
//   8       4     "WAVE"
//   12      ...   chunks: an id of 4 characters, a length (4 bytes, little-endian), the bytes,
//                 a byte more to make the length even; the samples are the chunk "data"
struct WavData {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

std::uint32_t littleEndian32(std::span<const char> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

std::optional<WavData> wavData(std::span<const char> head) {
  constexpr std::size_t kChunkHeader = 8;
  const auto idIs = [&head](std::size_t at, std::string_view id) {
    return std::string_view(head.data() + at, id.size()) == id;
  };
  if (head.size() < 12 || !idIs(0, "RIFF") || !idIs(8, "WAVE")) {
    return std::nullopt;
  }
  for (std::uint64_t at = 12; at + kChunkHeader <= head.size();) {
    const std::uint32_t length = littleEndian32(head.subspan(at + 4, 4));
    if (idIs(at, "data")) {
      return WavData{.offset = at + kChunkHeader, .length = length};
    }
    at += kChunkHeader + length + (length & 1U);
  }
  return std::nullopt;
}

// What stands where a chunk would follow the samples: a chunk's header (four characters of text,
// a length that the file holds), or samples that a header not rewritten leaves out (a recorder
// that stopped before it wrote their length).
// (The library reads on from where the stream is left.)
bool chunkAt(std::istream& stream, std::uint64_t at, std::uint64_t fileLength) {
  std::array<char, 8> header{};
  stream.clear();
  const auto reading = stream.tellg();
  stream.seekg(static_cast<std::streamoff>(at));
  const bool read = static_cast<bool>(stream.read(header.data(), header.size()));
  stream.clear();
  stream.seekg(reading);
  if (!read) {
    return at + header.size() > fileLength;  // a few bytes at most: nothing left out
  }
  const bool text = std::all_of(header.begin(), header.begin() + 4,
                                [](char c) { return c >= 0x20 && c <= 0x7E; });
  return text && at + header.size() + littleEndian32(std::span(header).subspan(4)) <= fileLength;
}

// The samples of a WAV file from `offset` to its end, read as raw samples of the same kind.
struct RawSamples {
  std::istream& stream;
  sf_count_t offset = 0;
};

sf_count_t rawLength(void* data) {
  auto& raw = *static_cast<RawSamples*>(data);
  return streamLength(&raw.stream) - raw.offset;
}

sf_count_t rawSeek(sf_count_t offset, int whence, void* data) {
  auto& raw = *static_cast<RawSamples*>(data);
  return streamSeek(whence == SEEK_SET ? offset + raw.offset : offset, whence, &raw.stream) -
         raw.offset;
}

sf_count_t rawRead(void* buffer, sf_count_t count, void* data) {
  return streamRead(buffer, count, &static_cast<RawSamples*>(data)->stream);
}

sf_count_t rawTell(void* data) {
  auto& raw = *static_cast<RawSamples*>(data);
  return streamTell(&raw.stream) - raw.offset;
}

SF_VIRTUAL_IO rawIo{.get_filelen = rawLength,
                    .seek = rawSeek,
                    .read = rawRead,
                    .write = streamWrite,
                    .tell = rawTell};

// A stream read as it comes (a pipe, a FIFO, a device): its first bytes kept, for libsndfile to
// read its header again, and every seek forward made by reading.
struct ComingStream {
  static constexpr std::size_t kHeadBytes = std::size_t{1} << 16;
  std::istream& stream;
  std::vector<char> head;   // the first bytes taken from the stream
  sf_count_t taken = 0;     // from the stream
  sf_count_t position = 0;  // where libsndfile reads

  // Takes `count` bytes more from the stream into `buffer` (null: passed over); how many came.
  sf_count_t take(char* buffer, sf_count_t count) {
    std::vector<char> passed;
    if (buffer == nullptr) {
      passed.resize(static_cast<std::size_t>(count));
      buffer = passed.data();
    }
    stream.read(buffer, count);
    const auto got = static_cast<sf_count_t>(stream.gcount());
    const auto keep = std::min<std::size_t>(static_cast<std::size_t>(got),
                                            kHeadBytes - std::min(kHeadBytes, head.size()));
    head.insert(head.end(), buffer, buffer + keep);
    taken += got;
    return got;
  }
};

sf_count_t comingLength(void* /*data*/) { return SF_COUNT_MAX / 2; }  // not known

sf_count_t comingSeek(sf_count_t offset, int whence, void* data) {
  auto& source = *static_cast<ComingStream*>(data);
  const sf_count_t target = whence == SEEK_SET   ? offset
                            : whence == SEEK_CUR ? source.position + offset
                                                 : -1;
  if (target < 0 ||
      (target < source.taken && target > static_cast<sf_count_t>(source.head.size()))) {
    return -1;
  }
  // forward within the header's bytes, by reading; never past the samples, which would be lost
  if (target > source.taken &&
      (target > static_cast<sf_count_t>(ComingStream::kHeadBytes) ||
       source.take(nullptr, target - source.taken) < target - source.taken)) {
    return -1;
  }
  source.position = target;
  return target;
}

sf_count_t comingRead(void* buffer, sf_count_t count, void* data) {
  auto& source = *static_cast<ComingStream*>(data);
  auto* bytes = static_cast<char*>(buffer);
  sf_count_t done = 0;
  // what was taken already, from the bytes kept
  const auto kept = static_cast<sf_count_t>(source.head.size());
  if (source.position < kept) {
    done = std::min(count, kept - source.position);
    std::copy_n(source.head.begin() + source.position, done, bytes);
  }
  if (source.position + done == source.taken) {
    done += source.take(bytes + done, count - done);
  }
  source.position += done;
  return done;
}

sf_count_t comingTell(void* data) { return static_cast<ComingStream*>(data)->position; }

SF_VIRTUAL_IO comingIo{.get_filelen = comingLength,
                       .seek = comingSeek,
                       .read = comingRead,
                       .write = streamWrite,
                       .tell = comingTell};

// The operand that stands for standard input, and the file that reaches it.
constexpr std::string_view kStandardInputName = "-";
constexpr const char* kStandardInput = "/dev/stdin";

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { soundLibrary()->close(file); }
};

using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// The recording opened from its start.
SoundFile openSound(std::istream& stream, SF_INFO& info) {
  stream.clear();
  stream.seekg(0);
  info = SF_INFO{};
  return SoundFile(soundLibrary()->openVirtual(&streamIo, SFM_READ, &info, &stream));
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
    const sf_count_t at = soundLibrary()->seek(file.get(), frame + skip, SEEK_SET);
    if (at > frame) {
      return at;
    }
  }
  return std::nullopt;
}

std::string timeOf(sf_count_t frame, int rate) {
  return timeText(static_cast<double>(frame) / rate);
}

// A long reading's progress, on standard error where that is a terminal: one line, written again
// in place, and cleared before any other line.
class Progress {
 public:
  explicit Progress(std::string name) : name_(std::move(name)) {}
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void show(sf_count_t frames, int rate, const recording::RecordingDecoder& decoder) {
    const auto now = std::chrono::steady_clock::now();
    if (!shown_ || now < next_) {
      return;
    }
    next_ = now + kEvery;
    std::string line = messages::format(
        messages::kReadingProgress, {name_, timeOf(frames, rate), std::to_string(decoder.heard())});
    const std::size_t width = line.size();
    line.resize(std::max(width, width_), ' ');  // over what the last one left
    width_ = width;
    std::cerr << '\r' << line << std::flush;
  }

  void clear() {
    if (width_ > 0) {
      std::cerr << '\r' << std::string(width_, ' ') << '\r' << std::flush;
      width_ = 0;
    }
  }

 private:
  static constexpr std::chrono::milliseconds kEvery{250};
  std::string name_;
  bool shown_ = files::errorIsTerminal();
  // a reading shorter than a second shows nothing
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + kEvery * 4;
  std::size_t width_ = 0;
};

// What a recording read as it comes says of its files, on standard error, as its blocks are
// heard (settled by the decoder, as its report will take them): a file's header, heard whole or
// not, the ROM's rule telling which header makes a file; each of its blocks not heard whole; its
// end, with the blocks heard from its header on. What this recording heard, never a verdict: the
// report, made of every recording, gives it.
class LiveFiles {
 public:
  LiveFiles(std::string take, Progress& progress) : take_(std::move(take)), progress_(progress) {}

  // The blocks heard so far, all of them each time.
  void take(std::span<const recording::Block> blocks) {
    for (; said_ < blocks.size(); ++said_) {
      take(blocks[said_]);
    }
  }

 private:
  void take(const recording::Block& block) {
    const tape::TapeBlock fields = tape::blockIn(block.bytes);
    const tape::FileGrouping::Step step = grouping_.take(fields);
    const bool whole = block.reading != recording::Reading::Damaged;
    const std::string at = timeText(block.seconds);
    if (step.interrupts) {
      say(messages::kLiveNoEnd, {take_, at, file_, blocksText(), misheardText()});
    }
    if (step.place == tape::Place::OpensFile) {
      blocks_ = 0;
      misheard_ = 0;
      if (whole && step.header == tape::HeaderVerdict::File) {
        const tape::HeaderFields header = tape::headerFields(fields.payload);
        file_ = messages::format(messages::kLiveOfFile, {displayName(header.name)});
        say(messages::kLiveHeader,
            {take_, at, displayName(header.name), messages::fileTypeName(header.fileType),
             messages::modeName(header.fileMode)});
      } else {
        file_ = messages::format(messages::kLiveOfFileAt, {at});
        say(messages::kLiveHeaderMisheard, {take_, at});
      }
    }
    const bool inFile = step.place == tape::Place::OpensFile || step.place == tape::Place::InFile ||
                        step.place == tape::Place::ClosesFile;
    blocks_ += inFile ? 1 : 0;
    misheard_ += inFile && !whole ? 1 : 0;
    if (inFile && !whole && step.place != tape::Place::OpensFile) {
      say(messages::kLiveBlockMisheard, {take_, at, std::to_string(blocks_), file_});
    }
    if (step.place == tape::Place::ClosesFile) {
      say(whole ? messages::kLiveEnd : messages::kLiveEndMisheard,
          {take_, at, file_, blocksText(), misheardText()});
    }
  }

  [[nodiscard]] std::string blocksText() const {
    return messages::count(messages::kBlocks, blocks_);
  }
  [[nodiscard]] std::string misheardText() const {
    return messages::count(messages::kMisheard, misheard_);
  }

  template <std::size_t Values>
  void say(const messages::Message<Values>& message,
           const std::array<std::string_view, Values>& values) {
    progress_.clear();  // before any other line
    messages::print(std::cerr, message, values);
    std::cerr << std::flush;
  }

  std::string take_;
  Progress& progress_;
  std::size_t said_ = 0;
  tape::FileGrouping grouping_;
  std::string file_;  // the open file, as the lines name it
  std::uint64_t blocks_ = 0;
  std::uint64_t misheard_ = 0;
};

// The blocks of one recording, read in chunks. A recording damaged from some point on (a FLAC
// that lost its frames' sync, a read that failed) gives what came before, and what comes after
// where it reads again; one cut short gives what it holds.
std::optional<Failure> readTake(const Run& run, Take& take) {
  messages::print(run.console, messages::kOpening, {take.name});
  const std::string name = take.name == kStandardInputName ? kStandardInput : take.name;
  auto opened = run.files.openInput(name);
  if (!opened) {
    return Failure{FailureKind::InputNotFound, take.name, opened.error()};
  }
  std::istream& stream = **opened;
  // a pipe, a FIFO, a device: read as it comes, to its end
  const auto status = run.files.status(name);
  const bool coming = !status || status->kind != files::FileKind::Regular;
  ComingStream source{.stream = stream, .head = {}};
  // a file's first bytes, where a WAV header places its samples
  std::vector<char> head(coming ? 0 : ComingStream::kHeadBytes);
  stream.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.erase(head.begin() + stream.gcount(), head.end());
  SF_INFO info{};
  SoundFile file = coming
                       ? SoundFile(soundLibrary()->openVirtual(&comingIo, SFM_READ, &info, &source))
                       : openSound(stream, info);
  if (!file || info.channels <= 0 || info.samplerate <= 0) {
    return Failure{stream.bad() ? FailureKind::InputReadFailed : FailureKind::RecordingUnreadable,
                   take.name, files::readError(stream)};
  }
  if (auto refused = rateRefused(take.name, info.samplerate)) {
    return refused;
  }
  const auto channels = static_cast<std::size_t>(info.channels);
  // the frames its header announces, where it can be read again past a damage; an MP3's frames
  // are an estimate, which announces nothing
  sf_count_t announced =
      info.seekable != 0 && !coming && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG
          ? info.frames
          : 0;
  const std::optional<WavData> wav =
      (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV ? wavData(head) : std::nullopt;
  if (wav && status && info.frames > 0 && wav->offset + wav->length > status->size &&
      status->size > wav->offset) {
    // the library reads the samples the file holds: the header announced more
    announced = static_cast<sf_count_t>(static_cast<double>(info.frames) *
                                        static_cast<double>(wav->length) /
                                        static_cast<double>(status->size - wav->offset));
  }
  RawSamples raw{.stream = stream, .offset = 0};
  if (wav && status && wav->offset + wav->length < status->size &&
      !chunkAt(stream, wav->offset + wav->length + (wav->length & 1U), status->size)) {
    // samples after those the header announces: read to the end of the file, as they are
    raw.offset = static_cast<sf_count_t>(wav->offset);
    SF_INFO rawInfo{.frames = 0,
                    .samplerate = info.samplerate,
                    .channels = info.channels,
                    .format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE,
                    .sections = 0,
                    .seekable = 0};
    stream.clear();
    stream.seekg(raw.offset);
    SoundFile samplesToTheEnd(soundLibrary()->openVirtual(&rawIo, SFM_READ, &rawInfo, &raw));
    if (samplesToTheEnd && rawInfo.frames > info.frames) {
      messages::print(run.console, messages::kRecordingLongerThanHeader,
                      {take.name, timeOf(info.frames, info.samplerate),
                       timeOf(rawInfo.frames, info.samplerate)});
      file = std::move(samplesToTheEnd);
      announced = rawInfo.frames;
    }
  }
  recording::RecordingDecoder decoder(info.samplerate, static_cast<unsigned>(channels));
  std::vector<float> samples(static_cast<std::size_t>(kFramesPerChunk) * channels);
  sf_count_t total = 0;
  Progress progress(take.name);
  // said live only of a recording that comes as it is made: a file's report comes in seconds
  std::optional<LiveFiles> live;
  if (coming) {
    live.emplace(take.name, progress);
  }
  for (;;) {
    const sf_count_t frames =
        soundLibrary()->readFloatFrames(file.get(), samples.data(), kFramesPerChunk);
    if (frames > 0) {
      decoder.add(std::span(samples).first(static_cast<std::size_t>(frames) * channels));
      total += frames;
      if (live) {
        live->take(decoder.settled());
      }
    }
    if (frames > 0 && !files::interrupted()) {
      progress.show(total, info.samplerate, decoder);
      continue;
    }
    progress.clear();  // before any other line
    if (files::interrupted()) {
      messages::print(run.console, messages::kRecordingStopped,
                      {take.name, timeOf(total, info.samplerate)});
      break;
    }
    const bool failed = stream.bad() || soundLibrary()->error(file.get()) != SF_ERR_NO_ERROR;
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
  if (live) {
    live->take(take.blocks);
  }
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
  // created before any recording is read: a place where it cannot be written is said first
  auto image = run.files.createOutput(outputFile(imageName));
  if (!image) {
    return Failure{FailureKind::OutputNotCreated, imageName, image.error()};
  }
  std::vector<Take> takes;
  {
    // a SIGINT or SIGTERM while the recordings are read ends the reading, not the run
    const files::InterruptCaught caught;
    for (const std::string& name : recordings) {
      if (files::interrupted()) {
        break;
      }
      Take& take = takes.emplace_back(Take{.name = name, .blocks = {}, .unframed = {}});
      if (auto failure = readTake(run, take)) {
        takes.pop_back();
        if (auto stop = leaveAside(run, *failure, recordings.size())) {
          return stop;
        }
      }
    }
  }
  return writeDecodedTape(run, imageName, **image, takes);
}

}  // namespace brelkom
