// The page's entry to the command: the driver itself, over files in memory.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "buffer/unfilled.hpp"
#include "driver/commands.hpp"
#include "driver/convert_command.hpp"
#include "driver/decode_command.hpp"
#include "driver/messages.hpp"
#include "driver/names.hpp"
#include "driver/report.hpp"
#include "files/file_system.hpp"

namespace {

using emscripten::val;

// The longest name a directory of Linux, macOS or Windows takes, in bytes.
constexpr std::size_t kMaxFileNameLength = 255;

// Why a name reaches no file of one flat directory on disk, as the system would say it: an
// empty name, "." or "..", a name with a separator, a name longer than a file system takes.
std::error_code nameError(const std::string& name) {
  if (name.size() > kMaxFileNameLength) {
    return std::make_error_code(std::errc::filename_too_long);
  }
  if (name == "." || name == "..") {
    return std::make_error_code(std::errc::is_a_directory);
  }
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return {};
}

// Bytes of the module's memory as a Blob, which copies them outside it.
val blobOf(const char* bytes, std::size_t length) {
  val parts = val::array();
  parts.call<void>(
      "push", emscripten::typed_memory_view(length, reinterpret_cast<const unsigned char*>(bytes)));
  return val::global("Blob").new_(parts);
}

// The files a run reads, given their sizes first and then filled by the page straight in the
// module's memory, each in the string that the run reads it from.
class Inputs {
 public:
  // Room for a file of `size` bytes; false when no string of the module holds that many. Every
  // file is added before any is filled: making room may move the module's memory, and the views
  // handed out before would let go of it.
  bool add(const std::string& name, double size) {
    if (!(size >= 0 && size <= static_cast<double>(std::string().max_size()))) {
      return false;
    }
    try {
      files_[name].resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // The bytes of a file added, to fill in place.
  val bytes(const std::string& name) {
    std::string& bytes = files_[name];
    return val(emscripten::typed_memory_view(bytes.size(),
                                             reinterpret_cast<unsigned char*>(bytes.data())));
  }
  // A directory of the run, empty: the command writes its files there (--extract DIR).
  void addDirectory(const std::string& name) { directories_.insert(name); }
  std::map<std::string, std::string> take() { return std::exchange(files_, {}); }
  std::set<std::string> takeDirectories() { return std::exchange(directories_, {}); }

 private:
  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;
};

// Hands what is written to Blobs a chunk at a time: the module's memory holds one chunk, whatever
// the length of the file (a sound can weigh gigabytes).
class BlobBuffer : public std::streambuf {
 public:
  BlobBuffer() { setp(chunk_->data(), chunk_->data() + chunk_->size()); }

  // The whole file, once written.
  val take() {
    flush();
    return val::global("Blob").new_(parts_);
  }

 protected:
  int_type overflow(int_type byte) override {
    flush();
    if (!traits_type::eq_int_type(byte, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(byte);
      pbump(1);
    }
    return traits_type::not_eof(byte);
  }

 private:
  // Larger than the largest image (16 MiB of data make 21 MB of blocks), which thus leaves the
  // module in one copy: the Blob's.
  static constexpr std::size_t kChunkSize = std::size_t{32} << 20;
  using Chunk = std::array<char, kChunkSize>;

  void flush() {
    const auto length = static_cast<std::size_t>(pptr() - pbase());
    if (length > 0) {
      parts_.call<void>("push", blobOf(pbase(), length));
    }
    setp(chunk_->data(), chunk_->data() + chunk_->size());
  }

  std::unique_ptr<Chunk> chunk_ = brelkom::buffer::makeUnfilled<Chunk>();
  val parts_ = val::array();
};

// The files of one run: those the page gives, read from memory, and those the command writes,
// handed out as Blobs. Names behave as in one directory on disk, which may hold directories of
// its own, each empty until the command writes in it ("DIR/NAME").
class PageFileSystem final : public brelkom::files::FileSystem {
 public:
  void add(const std::string& name, std::string bytes) { inputs_.add(name, std::move(bytes)); }
  void addDirectory(const std::string& name) { directories_.insert(name); }
  // The files written, by name, and their names in the order of their writing.
  [[nodiscard]] const val& written() const { return written_; }
  [[nodiscard]] const val& order() const { return order_; }

  brelkom::files::ErrorOr<std::unique_ptr<std::istream>> openInput(
      const std::string& name) override {
    if (directories_.contains(name)) {
      return std::make_error_code(std::errc::is_a_directory);
    }
    if (const auto error = pathError(name)) {
      return error;
    }
    return inputs_.openInput(name);
  }
  brelkom::files::ErrorOr<brelkom::files::FileStatus> status(const std::string& name) override {
    if (directories_.contains(name)) {
      return brelkom::files::FileStatus{.kind = brelkom::files::FileKind::Directory};
    }
    if (const auto error = pathError(name)) {
      return error;
    }
    return inputs_.status(name);
  }
  brelkom::files::ErrorOr<std::unique_ptr<brelkom::files::Output>> createOutput(
      const std::string& name) override {
    if (directories_.contains(name)) {
      return std::make_error_code(std::errc::is_a_directory);
    }
    if (const auto error = pathError(name)) {
      return error;
    }
    return std::unique_ptr<brelkom::files::Output>(std::make_unique<Image>(*this, name));
  }

 private:
  class Image final : public brelkom::files::Output {
   public:
    Image(PageFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}
    std::ostream& stream() override { return stream_; }
    std::error_code commit() override {
      if (!stream_) {
        return std::make_error_code(std::errc::io_error);
      }
      files_.written_.set(name_, buffer_.take());
      files_.order_.call<void>("push", name_);
      return {};
    }

   private:
    PageFileSystem& files_;
    std::string name_;
    BlobBuffer buffer_;
    std::ostream stream_{&buffer_};
  };

  // Why `path` reaches no file: a name of the run's directory, or NAME in one of its directories.
  [[nodiscard]] std::error_code pathError(const std::string& path) const {
    const auto slash = path.find('/');
    if (slash != std::string::npos && directories_.contains(path.substr(0, slash))) {
      return nameError(path.substr(slash + 1));
    }
    return nameError(path);
  }

  brelkom::files::MemoryFileSystem inputs_;
  std::set<std::string> directories_;
  val written_ = val::object();
  val order_ = val::array();
};

// The kinds of failure the page acts on, by name; "other" for the rest.
const char* failureName(brelkom::FailureKind kind) {
  using brelkom::FailureKind;
  switch (kind) {
    case FailureKind::NameTooLong:
      return "nameTooLong";
    case FailureKind::NotNanoreseau:
      return "notNanoreseau";
    case FailureKind::InputReadFailed:
      return "inputReadFailed";
    case FailureKind::ImageDamaged:
      return "imageDamaged";
    case FailureKind::SoundTooLong:
      return "soundTooLong";
    default:
      return "other";
  }
}

// A line of --list as a plain object: {kind: "file", offset, name, fileType, fileMode, typeName,
// modeName, bytes, blocks, protectedProgram}, {kind: "damage", offset, file (or null), text} or
// {kind: "note", offset, length, text}.
val listedOf(const brelkom::ListedFile& file) {
  val entry = val::object();
  entry.set("kind", std::string("file"));
  entry.set("offset", static_cast<double>(file.offset));
  entry.set("name", file.name);
  entry.set("fileType", file.fileType);
  entry.set("fileMode", file.fileMode);
  entry.set("typeName", brelkom::messages::fileTypeName(file.fileType));
  entry.set("modeName", std::string(brelkom::messages::modeName(file.fileMode)));
  entry.set("bytes", static_cast<double>(file.dataLength));
  entry.set("blocks", static_cast<double>(file.dataBlocks));
  entry.set("protectedProgram", file.protectedProgram);
  return entry;
}
val listedOf(const brelkom::ListedDamage& damage) {
  val entry = val::object();
  entry.set("kind", std::string("damage"));
  entry.set("offset", static_cast<double>(damage.offset));
  entry.set("file", damage.file ? val(*damage.file) : val::null());
  entry.set("text", damage.defect);
  return entry;
}
val listedOf(const brelkom::ListedNote& note) {
  val entry = val::object();
  entry.set("kind", std::string("note"));
  entry.set("offset", static_cast<double>(note.offset));
  entry.set("length", static_cast<double>(note.length));
  entry.set("text", note.text);
  return entry;
}

// A block read from recordings as a plain object: {file (or null), index, type, seconds: [a time
// or null, a take each], state: "clean", "repaired" or "damaged", reading}.
val decodedOf(const brelkom::DecodedBlock& block) {
  using State = brelkom::DecodedBlock::State;
  val entry = val::object();
  entry.set("file", block.file ? val(*block.file) : val::null());
  entry.set("index", static_cast<double>(block.index));
  entry.set("type", block.type);
  val seconds = val::array();
  for (const auto& start : block.seconds) {
    seconds.call<void>("push", start ? val(*start) : val::null());
  }
  entry.set("seconds", seconds);
  entry.set("state", std::string(block.state == State::Clean      ? "clean"
                                 : block.state == State::Repaired ? "repaired"
                                                                  : "damaged"));
  entry.set("reading", block.reading);
  return entry;
}

// The report as plain objects: {listed: [the lines of --list, as above], converted: [{argument,
// fileType, fileMode, typeName, modeName, truncated}], failures: [{kind, name, text}], decoded:
// [the blocks of --decode, as above], blocks: [{start, end, type}: each block of --list, by its
// bytes in the image], played: [{file (or null), type (or null), start, end}: what the sound of
// --wav plays, in seconds], maxNameLength}.
val reportOf(const brelkom::Report& report) {
  val converted = val::array();
  for (const auto& file : report.converted) {
    val entry = val::object();
    entry.set("argument", file.argument);
    entry.set("fileType", file.fileType);
    entry.set("fileMode", file.fileMode);
    entry.set("typeName", brelkom::messages::fileTypeName(file.fileType));
    entry.set("modeName", std::string(brelkom::messages::modeName(file.fileMode)));
    entry.set("truncated", file.truncated);
    converted.call<void>("push", entry);
  }
  val listed = val::array();
  for (const auto& entry : report.listed) {
    listed.call<void>("push", std::visit([](const auto& line) { return listedOf(line); }, entry));
  }
  val result = val::object();
  result.set("converted", converted);
  result.set("listed", listed);
  val failures = val::array();
  for (const auto& failure : report.failures) {
    val entry = val::object();
    entry.set("kind", std::string(failureName(failure.kind)));
    entry.set("name", failure.name);
    // the line the console shows for it, the system's cause included
    entry.set("text", brelkom::failureText(failure));
    failures.call<void>("push", entry);
  }
  result.set("failures", failures);
  val decoded = val::array();
  for (const auto& block : report.decoded) {
    decoded.call<void>("push", decodedOf(block));
  }
  result.set("decoded", decoded);
  val blocks = val::array();
  for (const auto& block : report.blocks) {
    val entry = val::object();
    entry.set("start", static_cast<double>(block.start));
    entry.set("end", static_cast<double>(block.end));
    entry.set("type", block.type);
    blocks.call<void>("push", entry);
  }
  result.set("blocks", blocks);
  val played = val::array();
  for (const auto& block : report.played) {
    val entry = val::object();
    entry.set("file", block.file ? val(*block.file) : val::null());
    entry.set("type", block.type ? val(*block.type) : val::null());
    entry.set("start", block.start);
    entry.set("end", block.end);
    played.call<void>("push", entry);
  }
  result.set("played", played);
  result.set("maxNameLength", static_cast<int>(brelkom::kMaxNameLength));
  return result;
}

// What a run gives the page: its status, its lines, the files it wrote and its report.
val resultOf(brelkom::ExitStatus status, const std::ostringstream& console,
             const PageFileSystem& directory, const brelkom::Report& report) {
  val result = val::object();
  result.set("status", static_cast<int>(status));
  result.set("console", console.str());
  result.set("files", directory.written());
  result.set("written", directory.order());
  result.set("report", reportOf(report));
  return result;
}

// What an exception that leaves a call gives the page, rather than the end of the module:
// {thrown: "memory"} when memory ran out, {thrown: "unexpected"} otherwise.
template <typename Call>
val caught(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    val thrown = val::object();
    thrown.set("thrown", std::string("memory"));
    return thrown;
  } catch (const std::exception&) {
    val thrown = val::object();
    thrown.set("thrown", std::string("unexpected"));
    return thrown;
  }
}

// {status: 0 or 1, console: the lines printed, files: {"JEU.K5": Blob}, written: ["JEU.K5"],
// report: what the lines say, as data}: the command's run on those arguments in a directory
// holding those files, and what it wrote.
val run(const val& arguments, Inputs& inputs) {
  return caught([&] {
    PageFileSystem directory;
    for (auto& [name, bytes] : inputs.take()) {
      directory.add(name, std::move(bytes));
    }
    for (const auto& name : inputs.takeDirectories()) {
      directory.addDirectory(name);
    }
    const auto argumentList = emscripten::vecFromJSArray<std::string>(arguments);
    std::ostringstream console;
    brelkom::Report report;
    const brelkom::ExitStatus status =
        brelkom::runCommandLine(directory, argumentList, console, &report);
    return resultOf(status, console, directory, report);
  });
}

// decode("TAPE.K5", [{name, samples: Float32Array, sampleRate, channels}, ...]) gives what run()
// gives for `--decode TAPE.K5 NAME...`: the recordings' samples as the browser decoded them,
// interleaved by channel.
val decode(const std::string& imageName, const val& recordings) {
  return caught([&] {
    const auto count = recordings["length"].as<std::size_t>();
    std::vector<std::vector<float>> samples(count);
    std::vector<brelkom::SampledRecording> sampled;
    for (std::size_t i = 0; i < count; ++i) {
      const val recording = recordings[i];
      const val floats = recording["samples"];
      samples[i].resize(floats["length"].as<std::size_t>());
      val(emscripten::typed_memory_view(samples[i].size(), samples[i].data()))
          .call<void>("set", floats);
      sampled.push_back({.name = recording["name"].as<std::string>(),
                         .samples = samples[i],
                         .sampleRate = recording["sampleRate"].as<double>(),
                         .channels = recording["channels"].as<unsigned>()});
    }
    PageFileSystem directory;
    std::ostringstream console;
    brelkom::Report report;
    const brelkom::ExitStatus status =
        brelkom::runDecodeSamples(directory, imageName, sampled, console, &report);
    return resultOf(status, console, directory, report);
  });
}

}  // namespace

EMSCRIPTEN_BINDINGS(brelkom) {
  emscripten::class_<Inputs>("Inputs")
      .constructor<>()
      .function("add", &Inputs::add)
      .function("bytes", &Inputs::bytes)
      .function("addDirectory", &Inputs::addDirectory);
  emscripten::function("run", &run);
  emscripten::function("decode", &decode);
}
