// The system calls of OutputFile and DiskFileSystem on Windows.
//
// Ctrl-C, Ctrl-Break and the closing of the console reach the process as console events, whose
// handler runs on a thread of its own. Windows removes no file that is still open, so the handler
// closes the new file before it removes its name; a lock shared with the writing thread makes it
// wait for a write, a renaming or a clean-up under way, and keeps that thread from going on.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "files/platform.hpp"

namespace brelkom::files::platform {

namespace {

// Recursive: a renaming held back may make a temporary name, held back too.
CRITICAL_SECTION& cleanupLock() {
  struct Lock {
    Lock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section{};
  };
  static Lock lock;
  return lock.section;
}

// What a console event cleans up, under the lock.
int gOpenHandle = -1;
bool gEmptied = false;
std::wstring gTemporaryName;

class Locked {
 public:
  Locked() { EnterCriticalSection(&cleanupLock()); }
  ~Locked() { LeaveCriticalSection(&cleanupLock()); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Under the lock: the registered file closed (emptied first when it is to be), its name removed.
void removeWhatIsRegistered() {
  if (gOpenHandle >= 0) {
    if (gEmptied) {
      _chsize(gOpenHandle, 0);
    }
    _close(gOpenHandle);
    gOpenHandle = -1;
  }
  if (!gTemporaryName.empty()) {
    _wunlink(gTemporaryName.c_str());
    gTemporaryName.clear();
  }
}

// What catchInterrupt sets, and what its event notes.
std::atomic<bool> gCatching = false;
std::atomic<bool> gInterrupted = false;

BOOL WINAPI onConsoleEvent(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && gCatching &&
      !gInterrupted.exchange(true)) {
    return TRUE;  // handled: the process goes on
  }
  // taken and never given back: the writing thread stops at its next write, and the process ends
  EnterCriticalSection(&cleanupLock());
  removeWhatIsRegistered();
  ExitProcess(STATUS_CONTROL_C_EXIT);  // as the system's own handler ends a process
}

// A crash: cleaned up after, then it goes on as it would have.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* /*exception*/) {
  const Locked locked;  // the lock is recursive: a crash while this thread holds it takes it too
  removeWhatIsRegistered();
  return EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void onAbort(int signal) {
  {
    const Locked locked;
    removeWhatIsRegistered();
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Leaves the cause of a failed system call in errno, as the C runtime's calls do.
bool keepCause(BOOL done) {
  if (done == 0) {
    switch (GetLastError()) {
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
      default:
        errno = EIO;
    }
  }
  return done != 0;
}

}  // namespace

void installSignalHandlers() {
  static const bool installed = [] {
    cleanupLock();
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
    return SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
  }();
  static_cast<void>(installed);
}

// A read under way is not interrupted: it ends when its bytes come, or when the writer that the
// same Ctrl-C stopped closes the pipe.
void catchInterrupt(bool caught) {
  installSignalHandlers();
  gCatching = caught;
}

bool interrupted() { return gInterrupted; }

bool errorIsTerminal() { return _isatty(2) != 0; }

void registerOpenFile(int handle, bool emptied) {
  const Locked locked;
  gOpenHandle = handle;
  gEmptied = emptied;
}

void registerTemporaryName(const fs::path& name) {
  const Locked locked;
  gTemporaryName = name.native();
}

bool withSignalsHeld(const std::function<bool()>& action) {
  const Locked locked;
  return action();
}

// The one such name here is the driver's for standard output; /dev/fd/N has no meaning.
std::optional<int> openDescriptor(const fs::path& name) {
  if (name.native() != L"/dev/stdout") {
    return std::nullopt;
  }
  const int handle = _dup(_fileno(stdout));
  if (handle >= 0) {
    _setmode(handle, _O_BINARY);  // the bytes as they are, no CR before each LF
  }
  return handle;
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
  return _wopen(path.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
}

// A file that the handler cleans up is written under the lock, so that the handler finds it
// between two writes; a device is not (a pipe whose reader stalls would hold the handler back).
long writeSome(int handle, std::span<const char> bytes) {
  constexpr std::size_t kMaxWrite = 1U << 30U;
  const auto length = static_cast<unsigned>(std::min(bytes.size(), kMaxWrite));
  if (handle != gOpenHandle) {
    return _write(handle, bytes.data(), length);
  }
  const Locked locked;
  return _write(handle, bytes.data(), length);
}

bool syncData(int handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime gives the system's handle so
  auto* const system = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
  return keepCause(FlushFileBuffers(system));
}

bool closeFile(int handle) { return _close(handle) == 0; }

void emptyFile(int handle) { _chsize(handle, 0); }

bool linkUnnamed(int /*handle*/, const fs::path& /*name*/) { return false; }

// Write-through: the renaming is on the disk when the call returns.
bool replaceFile(const fs::path& from, const fs::path& to) {
  return keepCause(
      MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

void syncDirectory(const fs::path& /*directory*/) {}

void removeFile(const fs::path& path) { _wunlink(path.c_str()); }

// The driver's name for standard input stands for it here too, as on POSIX systems.
constexpr std::wstring_view kStandardInput = L"/dev/stdin";

int openRead(const fs::path& path) {
  if (path.native() == kStandardInput) {
    const int handle = _dup(_fileno(stdin));
    if (handle >= 0) {
      _setmode(handle, _O_BINARY);  // the bytes as they are, a CR before an LF kept
    }
    return handle;
  }
  return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long readSome(int handle, std::span<char> bytes) {
  constexpr std::size_t kMaxRead = 1U << 30U;
  return _read(handle, bytes.data(), static_cast<unsigned>(std::min(bytes.size(), kMaxRead)));
}

std::int64_t seek(int handle, std::int64_t offset, Origin origin) {
  const int whence = origin == Origin::Start     ? SEEK_SET
                     : origin == Origin::Current ? SEEK_CUR
                                                 : SEEK_END;
  return _lseeki64(handle, offset, whence);
}

// A directory opens only with backup semantics; a device (NUL, CON) has no file index.
ErrorOr<FileStatus> fileStatus(const fs::path& path) {
  if (path.native() == kStandardInput) {
    return FileStatus{};  // read as it comes, whatever it is: a pipe, the console, a file
  }
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
  }
  FileStatus status;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) != 0) {
    const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = directory ? FileKind::Directory : FileKind::Regular;
    if (!directory) {
      status.size = (std::uint64_t{information.nFileSizeHigh} << 32U) | information.nFileSizeLow;
    }
    status.id = FileId{
        .device = information.dwVolumeSerialNumber,
        .file = (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow};
  }
  CloseHandle(file);
  return status;
}

bool isWritable(const fs::path& path) {
  constexpr int kWriteAccess = 2;
  return _waccess(path.c_str(), kWriteAccess) == 0;
}

bool stickyDirectoryKeeps(const fs::path& /*directory*/, const fs::path& /*file*/) { return false; }

std::size_t maxNameLength(const fs::path& /*directory*/) {
  return 255;  // UTF-16 units, NTFS's and FAT's long names
}

void keepAttributes(int /*handle*/, const fs::path& /*original*/) {}

}  // namespace brelkom::files::platform
