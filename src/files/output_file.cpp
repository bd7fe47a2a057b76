#include "files/output_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// A name beside `target` that is very likely free: ".NAME.K5-1a2b3c4d.tmp".
fs::path temporaryName(const fs::path& target) {
  static std::mt19937 generator{std::random_device{}()};
  constexpr int kHexDigits = 8;
  std::array<char, kHexDigits + 1> digits{};
  const auto value = static_cast<unsigned long>(generator());
  for (int i = 0; i < kHexDigits; ++i) {
    digits.at(static_cast<std::size_t>(i)) = "0123456789abcdef"[(value >> (4 * i)) & 0xFU];
  }
  std::string name(".");
  name.append(target.filename().string()).append("-").append(digits.data()).append(".tmp");
  return directoryOf(target) / name;
}

// What a terminating signal cleans up: a temporary name, or a file written in place to empty.
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
std::array<NativeChar, 4096> gTemporaryName{};
volatile std::sig_atomic_t gHasTemporaryName = 0;
volatile std::sig_atomic_t gInPlaceHandle = -1;

void registerTemporaryName(const fs::path& name) {
  const auto& native = name.native();
  if (native.size() < gTemporaryName.size()) {
    std::copy(native.begin(), native.end(), gTemporaryName.begin());
    gTemporaryName.at(native.size()) = 0;
    gHasTemporaryName = 1;
  }
}

#ifdef _WIN32

constexpr std::array kTerminatingSignals = {SIGINT, SIGTERM, SIGBREAK};

extern "C" void onTerminatingSignal(int signal) {
  if (gHasTemporaryName != 0) {
    _wunlink(gTemporaryName.data());
  }
  if (gInPlaceHandle >= 0) {
    _chsize(gInPlaceHandle, 0);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void installSignalHandlers() {
  for (const int signal : kTerminatingSignals) {
    std::signal(signal, onTerminatingSignal);
  }
}

// A console control event cannot be held back.
template <typename Action>
auto withSignalsHeld(Action action) {
  return action();
}

int openNew(const fs::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}
int openUnnamed(const fs::path& /*directory*/) {
  errno = ENOTSUP;
  return -1;
}
int openInPlace(const fs::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}
bool isWritable(const fs::path& path) { return _waccess(path.c_str(), 2) == 0; }
long writeSome(int handle, const char* bytes, std::size_t length) {
  constexpr std::size_t kMaxWrite = 1U << 30U;
  return _write(handle, bytes, static_cast<unsigned>(std::min(length, kMaxWrite)));
}
bool closeFile(int handle) { return _close(handle) == 0; }
void emptyFile(int handle) { _chsize(handle, 0); }
void reserveSpace(int /*handle*/, std::uint64_t /*from*/, std::uint64_t /*length*/) {}
void keepAttributes(int /*handle*/, const fs::path& /*original*/) {}
bool linkUnnamed(int /*handle*/, const fs::path& /*name*/) { return false; }
bool replaceFile(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
void removeFile(const fs::path& path) { _wunlink(path.c_str()); }

#else

constexpr std::array kTerminatingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void onTerminatingSignal(int signal) {
  // only async-signal-safe calls here
  if (gHasTemporaryName != 0) {
    unlink(gTemporaryName.data());
  }
  if (gInPlaceHandle >= 0) {
    static_cast<void>(ftruncate(gInPlaceHandle, 0));
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);  // delivered, with its default action, once this handler returns
}

void installSignalHandlers() {
  for (const int signal : kTerminatingSignals) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
      continue;  // ignored by whoever started the program (nohup): stays ignored
    }
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Runs `action` with the terminating signals held back, so that a handler never sees a file half
// named or half put in place; they are delivered once it is done.
template <typename Action>
auto withSignalsHeld(Action action) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kTerminatingSignals) {
    sigaddset(&signals, signal);
  }
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &signals, &previous);
  const auto result = action();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

constexpr mode_t kNewFileMode = 0666;  // less the umask

int openNew(const fs::path& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
}
// A file in `directory` without a name, linked in once complete (Linux). It is linked through
// /proc/self/fd, so it is only made when that is there.
int openUnnamed([[maybe_unused]] const fs::path& directory) {
#ifdef O_TMPFILE
  if (access("/proc/self/fd", X_OK) == 0) {
    return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  }
#endif
  errno = ENOTSUP;
  return -1;
}
int openInPlace(const fs::path& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
}
bool isWritable(const fs::path& path) { return access(path.c_str(), W_OK) == 0; }
long writeSome(int handle, const char* bytes, std::size_t length) {
  return write(handle, bytes, length);
}
bool closeFile(int handle) { return close(handle) == 0; }
void emptyFile(int handle) { static_cast<void>(ftruncate(handle, 0)); }
// Allocates the blocks before they are written, beyond the end of the file (whose size does not
// change). On ext4 this spares the rename over an existing image from first allocating and
// flushing every block of the new one (auto_da_alloc): a 16 MiB image takes 5 ms to put in place
// instead of 13 to 36. Where the file system cannot, nothing is lost but that.
void reserveSpace([[maybe_unused]] int handle, [[maybe_unused]] std::uint64_t from,
                  [[maybe_unused]] std::uint64_t length) {
#ifdef FALLOC_FL_KEEP_SIZE
  static_cast<void>(
      fallocate(handle, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(length)));
#endif
}
// The replaced file's owner where this process may give it (it may as root), and its permission
// bits, set-user-ID ones included, after the owner since a change of owner clears them.
void keepAttributes(int handle, const fs::path& original) {
  struct stat status {};
  if (stat(original.c_str(), &status) == 0) {
    static_cast<void>(fchown(handle, status.st_uid, status.st_gid));
    static_cast<void>(fchmod(handle, status.st_mode & 07777));
  }
}
bool linkUnnamed(int handle, const fs::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
bool replaceFile(const fs::path& from, const fs::path& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}
void removeFile(const fs::path& path) { unlink(path.c_str()); }

#endif

// Makes a file under a fresh temporary name beside `target`, trying other names while the chosen
// one is taken: `make(name)` makes it, or fails with errno. The name is known to the signal
// handlers from the moment the file has it.
template <typename Make>
bool makeUnderTemporaryName(const fs::path& target, fs::path& name, Make make) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    name = temporaryName(target);
    const bool made = withSignalsHeld([&name, &make] {
      if (!make(name)) {
        return false;
      }
      registerTemporaryName(name);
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
    handle = openNew(path);
    return handle >= 0;
  });
  return handle;
}

// Gives the complete unnamed file a temporary name beside `target`.
bool nameUnnamed(int handle, const fs::path& target, fs::path& name) {
  return makeUnderTemporaryName(
      target, name, [handle](const fs::path& path) { return linkUnnamed(handle, path); });
}

// Creating files in a directory that may not be written fails with these.
bool isDeniedByTheDirectory(int error) { return error == EACCES || error == EPERM; }

}  // namespace

OutputFile::OutputFile(const fs::path& name) : target_(finalTarget(name)) {
  installSignalHandlers();
  std::error_code error;
  const fs::file_status status = fs::status(target_, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return;  // a loop of links, a directory that may not be searched: nothing is opened
  }
  const bool exists = fs::exists(status);
  if (exists && !fs::is_regular_file(status)) {
    handle_ = openInPlace(target_);  // a device or a FIFO; a directory does not open
    inPlace_ = true;
    return;
  }
  if (exists && !isWritable(target_)) {
    return;  // a read-only image stays protected, as when it was opened in place
  }
  handle_ = openUnnamed(directoryOf(target_));
  unnamed_ = handle_ >= 0;
  if (handle_ < 0 && !isDeniedByTheDirectory(errno)) {
    handle_ = openTemporary(target_, temporary_);
  }
  if (handle_ < 0 && isDeniedByTheDirectory(errno)) {
    // a directory that may not be written, holding a file that may: write that file in place
    handle_ = openInPlace(target_);
    inPlace_ = true;
    gInPlaceHandle = handle_;
    return;
  }
  if (handle_ >= 0 && exists) {
    keepAttributes(handle_, target_);
  }
}

OutputFile::~OutputFile() {
  if (!committed_) {
    discard();
  }
}

void OutputFile::reserve(std::uint64_t length) {
  if (isOpen() && !inPlace_) {
    reserveSpace(handle_, reserved_, length);
    reserved_ += length;
  }
}

bool OutputFile::write(std::span<const char> bytes) {
  while (!failed_ && !bytes.empty()) {
    const long written = writeSome(handle_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written == 0 || errno != EINTR) {
      failed_ = true;
    }
  }
  return !failed_;
}

bool OutputFile::commit() {
  if (isOpen() && !failed_) {
    committed_ = withSignalsHeld([this] { return putInPlace(); });
  }
  if (!committed_) {
    discard();
  }
  return committed_;
}

bool OutputFile::putInPlace() {
  if (unnamed_ && !nameUnnamed(handle_, target_, temporary_)) {
    return false;
  }
  const bool closed = closeFile(handle_);
  handle_ = -1;
  gInPlaceHandle = -1;
  if (!closed || (!inPlace_ && !replaceFile(temporary_, target_))) {
    return false;
  }
  gHasTemporaryName = 0;
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (handle_ >= 0) {
    if (gInPlaceHandle == handle_) {
      emptyFile(handle_);  // no valid-looking part of an image stays behind
    }
    closeFile(handle_);
    handle_ = -1;
  }
  gInPlaceHandle = -1;
  if (!temporary_.empty()) {
    removeFile(temporary_);
    gHasTemporaryName = 0;
    temporary_.clear();
  }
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
