#include "files/output_file.hpp"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "files/platform.hpp"

namespace brelkom::files {

namespace {

namespace fs = std::filesystem;

// The path of the file after every symbolic link on the way to it.
fs::path finalTarget(const fs::path& name) {
  constexpr int kMaxLinks = 40;  // as the kernel follows; a longer chain, or a loop, is refused
  fs::path path = name;
  std::error_code error;
  for (int links = 0; links < kMaxLinks && fs::is_symlink(fs::symlink_status(path, error));
       ++links) {
    const fs::path link = fs::read_symlink(path, error);
    if (error) {
      break;
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

fs::path directoryOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A name beside `target` that is very likely free: ".NAME.K5-1a2b3c4d.tmp", the name part cut
// where the whole would be longer than the directory takes.
fs::path temporaryName(const fs::path& target) {
  using Name = fs::path::string_type;
  static std::mt19937 generator{std::random_device{}()};
  constexpr int kHexDigits = 8;
  Name suffix(1, '-');
  const auto value = static_cast<unsigned long>(generator());
  for (int i = 0; i < kHexDigits; ++i) {
    suffix += static_cast<Name::value_type>("0123456789abcdef"[(value >> (4 * i)) & 0xFU]);
  }
  suffix += {'.', 't', 'm', 'p'};
  const fs::path file = target.filename();
  const Name& part = file.native();
  const std::size_t limit = platform::maxNameLength(directoryOf(target));
  const std::size_t room = limit > 1 + suffix.size() ? limit - 1 - suffix.size() : 0;
  Name name(1, '.');
  name.append(part, 0, std::min(part.size(), room));
  return directoryOf(target) / (name + suffix);
}

// Makes a file under a fresh temporary name beside `target`, trying other names while the chosen
// one is taken: `make(name)` makes it, or fails with errno. The name is known to the signal
// handlers from the moment the file has it.
template <typename Make>
bool makeUnderTemporaryName(const fs::path& target, fs::path& name, Make make) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    name = temporaryName(target);
    const bool made = platform::withSignalsHeld([&name, &make] {
      if (!make(name)) {
        return false;
      }
      platform::registerTemporaryName(name);
      return true;
    });
    if (made) {
      return true;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  name.clear();
  return false;
}

int openTemporary(const fs::path& target, fs::path& name) {
  int handle = -1;
  makeUnderTemporaryName(target, name, [&handle](const fs::path& path) {
    handle = platform::openNew(path);
    platform::registerOpenFile(handle, false);
    return handle >= 0;
  });
  return handle;
}

// Gives the complete unnamed file a temporary name beside `target`.
bool nameUnnamed(int handle, const fs::path& target, fs::path& name) {
  return makeUnderTemporaryName(
      target, name, [handle](const fs::path& path) { return platform::linkUnnamed(handle, path); });
}

// Creating files in a directory that may not be written fails with these.
bool isDeniedByTheDirectory(int error) { return error == EACCES || error == EPERM; }

// The cause a failed system call left in errno.
std::error_code lastError() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

}  // namespace

OutputFile::OutputFile(const fs::path& name) : target_(finalTarget(name)) {
  platform::installSignalHandlers();
  open(name);
  if (handle_ < 0 && !error_) {
    error_ = lastError();
  }
}

void OutputFile::open(const fs::path& name) {
  // one of this process's own descriptors, by its name (/dev/stdout), is written where it stands:
  // opened again, the file behind it would be emptied (an append, a script's whole output), and
  // replaced, it would lose what others wrote to it
  if (const auto descriptor = platform::openDescriptor(name)) {
    handle_ = *descriptor;
    inPlace_ = true;
    return;
  }
  // the system's own view: Windows's NUL and CON are devices to it, and to no one else
  const auto status = platform::fileStatus(target_);
  if (!status && status.error() != std::errc::no_such_file_or_directory) {
    error_ = status.error();  // a loop of links, a directory that may not be searched
    return;
  }
  const bool exists = static_cast<bool>(status);
  // a link that only the system follows (/dev/stdout to "pipe:[...]") reaches a pipe all the same
  const auto reached = exists ? status : platform::fileStatus(name);
  if (reached && reached->kind == FileKind::Directory) {
    error_ = std::make_error_code(std::errc::is_a_directory);
    return;
  }
  if (reached && reached->kind != FileKind::Regular) {
    // a device or a FIFO
    handle_ = platform::openInPlace(exists ? target_ : name);
    inPlace_ = true;
    return;
  }
  if (exists && !platform::isWritable(target_)) {
    // a read-only image stays protected, as when it was opened in place
    error_ = std::make_error_code(std::errc::permission_denied);
    return;
  }
  regular_ = true;
  const fs::path directory = directoryOf(target_);
  if (exists && platform::stickyDirectoryKeeps(directory, target_)) {
    openInPlace();  // the new file could be made, but not renamed over this one
    return;
  }
  handle_ = platform::openUnnamed(directory);
  unnamed_ = handle_ >= 0;
  if (handle_ < 0 && !isDeniedByTheDirectory(errno)) {
    handle_ = openTemporary(target_, temporary_);
  }
  if (handle_ < 0 && isDeniedByTheDirectory(errno)) {
    openInPlace();  // a directory that may not be written, holding a file that may
    return;
  }
  if (handle_ >= 0 && exists) {
    platform::keepAttributes(handle_, target_);
  }
}

OutputFile::~OutputFile() {
  if (!committed_) {
    discard();
  }
}

void OutputFile::openInPlace() {
  handle_ = platform::openInPlace(target_);
  inPlace_ = true;
  platform::registerOpenFile(handle_, true);
}

bool OutputFile::write(std::span<const char> bytes) {
  while (!error_ && !bytes.empty()) {
    const long written = platform::writeSome(handle_, bytes);
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written == 0) {
      error_ = std::make_error_code(std::errc::io_error);
    } else if (errno != EINTR) {
      error_ = lastError();
    }
  }
  return !error_;
}

std::error_code OutputFile::commit() {
  if (!error_) {
    committed_ = putInPlace();
    if (!committed_) {
      error_ = lastError();
    }
  }
  if (!committed_) {
    discard();
  }
  return error_;
}

// The bytes reach the disk before the name does, and the name before the run ends: whatever
// moment a power loss strikes, the name holds the old image or the new one, whole. A signal that
// comes before the renaming ends the run with the old image in place (the sync of a large sound
// takes seconds: it stays interruptible); the renaming itself holds signals back, so that their
// cleanup never sees the new file half named.
bool OutputFile::putInPlace() {
  if (regular_ && !platform::syncData(handle_)) {
    return false;
  }
  if (unnamed_ && !nameUnnamed(handle_, target_, temporary_)) {
    return false;
  }
  const bool named = platform::withSignalsHeld([this] {
    const bool closed = platform::closeFile(handle_);
    handle_ = -1;
    platform::registerOpenFile(-1, false);
    if (!closed || (!inPlace_ && !platform::replaceFile(temporary_, target_))) {
      return false;
    }
    platform::registerTemporaryName({});
    temporary_.clear();
    return true;
  });
  if (named && !inPlace_) {
    platform::syncDirectory(directoryOf(target_));
  }
  return named;
}

void OutputFile::discard() {
  platform::withSignalsHeld([this] {
    if (handle_ >= 0) {
      if (inPlace_ && regular_) {
        platform::emptyFile(handle_);  // no valid-looking part of an image stays behind
      }
      platform::closeFile(handle_);
      handle_ = -1;
    }
    platform::registerOpenFile(-1, false);
    if (!temporary_.empty()) {
      platform::removeFile(temporary_);
      platform::registerTemporaryName({});
      temporary_.clear();
    }
    return true;
  });
}

std::streamsize OutputFile::Buffer::xsputn(const char* bytes, std::streamsize length) {
  return file_.write(std::span(bytes, static_cast<std::size_t>(length))) ? length : 0;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) {
    return traits_type::not_eof(byte);
  }
  const char character = traits_type::to_char_type(byte);
  return file_.write(std::span(&character, 1)) ? byte : traits_type::eof();
}

}  // namespace brelkom::files
