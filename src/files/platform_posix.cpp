// The system calls of OutputFile and DiskFileSystem on POSIX systems. Where Linux's O_TMPFILE
// or POSIX's fdatasync is missing (macOS), the new file has a temporary name and is synced whole;
// BRELKOM_POSIX_FALLBACKS makes a Linux build take those ways too, so that they are tested there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "files/platform.hpp"

namespace brelkom::files::platform {

namespace {

constexpr std::array kTerminatingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// the program's own faults: cleaned up after too, but never held back, as they cannot wait
constexpr std::array kCrashSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr mode_t kNewFileMode = 0666;  // less the umask

// What a terminating signal cleans up, in a form its handler may read.
std::array<char, 4096> gTemporaryName{};
volatile std::sig_atomic_t gHasTemporaryName = 0;
volatile std::sig_atomic_t gHandleToEmpty = -1;
// The dispositions found before the handler was installed (a sanitizer's own, say), given back
// before the signal is raised again.
std::array<struct sigaction, NSIG> gPreviousActions{};
// What catchInterrupt sets, and what its signal notes.
volatile std::sig_atomic_t gCatching = 0;
volatile std::sig_atomic_t gInterrupted = 0;

void cleanUp() {
  // only async-signal-safe calls here
  if (gHasTemporaryName != 0) {
    unlink(gTemporaryName.data());
  }
  if (gHandleToEmpty >= 0) {
    static_cast<void>(ftruncate(gHandleToEmpty, 0));
  }
}

void restore(int signal) {
  sigaction(signal, &gPreviousActions[static_cast<std::size_t>(signal)], nullptr);
}

extern "C" void onTerminatingSignal(int signal) {
  if (gCatching != 0 && gInterrupted == 0 && (signal == SIGINT || signal == SIGTERM)) {
    gInterrupted = 1;
    return;
  }
  cleanUp();
  restore(signal);
  raise(signal);  // delivered once this handler returns
}

extern "C" void onCrash(int signal, siginfo_t* info, void* /*context*/) {
  cleanUp();
  restore(signal);
  // a fault comes again from its instruction once this handler returns, with its own address for
  // whoever handles it next; a signal that was sent (abort(), kill) is sent again
  if (info == nullptr || info->si_code <= 0) {
    raise(signal);
  }
}

// Handles the signal, unless whoever started the program ignores it (nohup): it stays ignored.
void handle(int signal, bool crash) {
  struct sigaction& previous = gPreviousActions.at(static_cast<std::size_t>(signal));
  sigaction(signal, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  if (crash) {
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO;
  } else {
    action.sa_handler = onTerminatingSignal;
  }
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
  static const bool installed = [] {
    for (const int signal : kTerminatingSignals) {
      handle(signal, false);
    }
    for (const int signal : kCrashSignals) {
      handle(signal, true);
    }
    // past a file size limit (ulimit -f) the write fails with EFBIG and is reported as any other
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    return true;
  }();
  static_cast<void>(installed);
}

void registerOpenFile(int handle, bool emptied) { gHandleToEmpty = emptied ? handle : -1; }

void registerTemporaryName(const fs::path& name) {
  const std::string& native = name.native();
  gHasTemporaryName = 0;
  if (!native.empty() && native.size() < gTemporaryName.size()) {
    std::copy(native.begin(), native.end(), gTemporaryName.begin());
    gTemporaryName.at(native.size()) = 0;
    gHasTemporaryName = 1;
  }
}

bool withSignalsHeld(const std::function<bool()>& action) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kTerminatingSignals) {
    sigaddset(&signals, signal);
  }
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &signals, &previous);
  const bool result = action();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

void catchInterrupt(bool caught) {
  installSignalHandlers();
  gCatching = caught ? 1 : 0;
}

bool interrupted() { return gInterrupted != 0; }

bool errorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::optional<int> openDescriptor(const fs::path& name) {
  constexpr std::array<std::pair<std::string_view, int>, 3> kStandard = {
      {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}}};
  const std::string_view path = name.native();
  std::optional<int> descriptor;
  for (const auto& [standard, number] : kStandard) {
    if (path == standard) {
      descriptor = number;
    }
  }
  for (const std::string_view directory : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.starts_with(directory)) {
      const std::string_view digits = path.substr(directory.size());
      const char* const end = digits.data() + digits.size();
      int number = 0;
      const auto read = std::from_chars(digits.data(), end, number);
      if (!digits.empty() && read.ec == std::errc() && read.ptr == end) {
        descriptor = number;
      }
    }
  }
  if (!descriptor) {
    return std::nullopt;
  }
  return fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
}

int openNew(const fs::path& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
}

// Linux's O_TMPFILE; the file is linked through /proc/self/fd, so it is only made when that is
// mounted.
int openUnnamed([[maybe_unused]] const fs::path& directory) {
#if defined(O_TMPFILE) && !defined(BRELKOM_POSIX_FALLBACKS)
  if (access("/proc/self/fd", X_OK) == 0) {
    return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  }
#endif
  errno = ENOTSUP;
  return -1;
}

// Without O_CREAT: in a sticky directory, Linux's protected_regular refuses O_CREAT on a file of
// another user even where the file may be written.
int openInPlace(const fs::path& path) { return open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); }

long writeSome(int handle, std::span<const char> bytes) {
  return write(handle, bytes.data(), bytes.size());
}

bool syncData(int handle) {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0 && \
    !defined(BRELKOM_POSIX_FALLBACKS)
  const int synced = fdatasync(handle);
#else
  const int synced = fsync(handle);
#endif
  return synced == 0 || errno == EINVAL;  // EINVAL: a file that cannot be synced
}

bool closeFile(int handle) { return close(handle) == 0; }

void emptyFile(int handle) { static_cast<void>(ftruncate(handle, 0)); }

bool linkUnnamed(int handle, const fs::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool replaceFile(const fs::path& from, const fs::path& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

// The image is in place by then: a directory that cannot be synced loses nothing it had.
void syncDirectory(const fs::path& directory) {
  const int handle = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle >= 0) {
    static_cast<void>(fsync(handle));
    close(handle);
  }
}

void removeFile(const fs::path& path) { unlink(path.c_str()); }

int openRead(const fs::path& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long readSome(int handle, std::span<char> bytes) {
  return read(handle, bytes.data(), bytes.size());
}

std::int64_t seek(int handle, std::int64_t offset, Origin origin) {
  const int whence = origin == Origin::Start     ? SEEK_SET
                     : origin == Origin::Current ? SEEK_CUR
                                                 : SEEK_END;
  return lseek(handle, static_cast<off_t>(offset), whence);
}

ErrorOr<FileStatus> fileStatus(const fs::path& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) {
    return std::error_code(errno, std::generic_category());
  }
  const FileKind kind = S_ISREG(file.st_mode)   ? FileKind::Regular
                        : S_ISDIR(file.st_mode) ? FileKind::Directory
                                                : FileKind::Other;
  return FileStatus{
      .kind = kind,
      .size = kind == FileKind::Regular ? static_cast<std::uint64_t>(file.st_size) : 0,
      .id = FileId{.device = file.st_dev, .file = file.st_ino}};
}

bool isWritable(const fs::path& path) { return access(path.c_str(), W_OK) == 0; }

bool stickyDirectoryKeeps(const fs::path& directory, const fs::path& file) {
  struct stat directoryStatus {};
  struct stat ownStatus {};
  if (stat(directory.c_str(), &directoryStatus) != 0 || stat(file.c_str(), &ownStatus) != 0) {
    return false;
  }
  const uid_t user = geteuid();
  // root may rename anything (CAP_FOWNER)
  return (directoryStatus.st_mode & S_ISVTX) != 0 && user != 0 && ownStatus.st_uid != user &&
         directoryStatus.st_uid != user;
}

std::size_t maxNameLength(const fs::path& directory) {
  constexpr long kUsual = 255;  // ext4, XFS, Btrfs, tmpfs
  const long length = pathconf(directory.c_str(), _PC_NAME_MAX);
  return static_cast<std::size_t>(length > 0 ? length : kUsual);
}

// The owner where this process may give it (it may as root), and the permission bits, set-user-ID
// ones included, after the owner since a change of owner clears them.
void keepAttributes(int handle, const fs::path& original) {
  struct stat status {};
  if (stat(original.c_str(), &status) == 0) {
    static_cast<void>(fchown(handle, status.st_uid, status.st_gid));
    static_cast<void>(fchmod(handle, status.st_mode & 07777));
  }
}

}  // namespace brelkom::files::platform
