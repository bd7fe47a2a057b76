#pragma once

// The system calls behind OutputFile and DiskFileSystem, one file for each platform the build
// chooses from: platform_posix.cpp, platform_windows.cpp. Files are C runtime descriptors on
// both; calls that fail leave the reason in errno.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "files/file_system.hpp"

namespace brelkom::files::platform {

namespace fs = std::filesystem;

// Cleans up, when the process is ended by a terminating signal (a console event on Windows) or
// crashes (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL; an unhandled exception on Windows), what the
// two calls below registered, before it ends as killed by it. Writes past a file size limit fail
// (EFBIG) instead of killing the process.
void installSignalHandlers();
// The new file or the one written in place, -1 for none: a terminating signal empties it when
// `emptied` (on Windows it also closes it, before it removes its name). Not a device or a FIFO.
void registerOpenFile(int handle, bool emptied);
// The temporary name that a terminating signal removes; empty for none.
void registerTemporaryName(const fs::path& name);
// Runs `action` with the terminating signals held back, so that their cleanup never sees a file
// half named or half put in place; they take effect once it is done.
bool withSignalsHeld(const std::function<bool()>& action);
// While `caught`, the first SIGINT or SIGTERM (Ctrl-C or Ctrl-Break on Windows) ends the process
// no more, and cleans up nothing: it is noted, for interrupted() to say, and a read it interrupts
// fails with EINTR. A second one ends the process as ever.
void catchInterrupt(bool caught);
bool interrupted();
// Whether standard error is a terminal (a console on Windows).
bool errorIsTerminal();

// A copy of the descriptor that a name of this process's own descriptors stands for
// (/dev/stdout, /dev/fd/1), or -1 with errno when it is not open; nothing for another name.
std::optional<int> openDescriptor(const fs::path& name);
int openNew(const fs::path& path);
// A file in `directory` without a name, linked in by linkUnnamed once complete: where the system
// has them, else -1 with ENOTSUP.
int openUnnamed(const fs::path& directory);
// The existing file itself, emptied.
int openInPlace(const fs::path& path);
long writeSome(int handle, std::span<const char> bytes);
// Waits until the file's bytes are on the disk.
bool syncData(int handle);
bool closeFile(int handle);
void emptyFile(int handle);
bool linkUnnamed(int handle, const fs::path& name);
// Replaces `to` by `from`, both in one directory, at once.
bool replaceFile(const fs::path& from, const fs::path& to);
// Waits until the directory's entries (a renaming) are on the disk.
void syncDirectory(const fs::path& directory);
void removeFile(const fs::path& path);

// The file opened for reading.
int openRead(const fs::path& path);
long readSome(int handle, std::span<char> bytes);
// Where reads go on, from the start, the current place or the end; -1 with errno for a file that
// cannot seek (a pipe).
enum class Origin : std::uint8_t { Start, Current, End };
std::int64_t seek(int handle, std::int64_t offset, Origin origin);

// The file the path reaches, links followed.
ErrorOr<FileStatus> fileStatus(const fs::path& path);
bool isWritable(const fs::path& path);
// Whether a file in `directory` that this process may write is still not its to rename over: a
// sticky directory (such as /tmp) lets only the owner of a file, or of the directory, do that.
bool stickyDirectoryKeeps(const fs::path& directory, const fs::path& file);
// The longest file name that `directory` takes.
std::size_t maxNameLength(const fs::path& directory);
// Gives the new file the owner and permission bits of the one it replaces, where it may.
void keepAttributes(int handle, const fs::path& original);

}  // namespace brelkom::files::platform
