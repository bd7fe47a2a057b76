#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace brelkom::files {

// A value, or the cause of its absence.
template <typename T>
class ErrorOr {
 public:
  // not explicit, so that a function returns either as it is
  // cppcheck-suppress noExplicitConstructor
  ErrorOr(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // cppcheck-suppress noExplicitConstructor
  ErrorOr(std::error_code error) : value_(error) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return std::holds_alternative<T>(value_); }
  T& operator*() { return std::get<T>(value_); }
  const T& operator*() const { return std::get<T>(value_); }
  T* operator->() { return &std::get<T>(value_); }
  const T* operator->() const { return &std::get<T>(value_); }
  // No error when there is a value.
  [[nodiscard]] std::error_code error() const {
    const auto* error = std::get_if<std::error_code>(&value_);
    return error != nullptr ? *error : std::error_code();
  }

 private:
  std::variant<T, std::error_code> value_;
};

enum class FileKind {
  Regular,
  Directory,
  Other,  // a pipe, a device: read once, as it comes
};

// What identifies a file whatever the name that reaches it: two names of one file, a hard link or
// a symbolic link included, have the same.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

// What a file is, without opening it.
struct FileStatus {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;    // of a regular file
  std::optional<FileId> id;  // nothing where the system gives none (a device on Windows)
};

// Whether the two are the same file.
inline bool sameFile(const FileStatus& first, const FileStatus& second) {
  return first.id && first.id == second.id;
}

// A stream of FileSystem::openInput that knows why a read failed.
class InputStream : public std::istream {
 public:
  using std::istream::istream;
  // The system's cause of the last read that failed; nothing while all is well.
  [[nodiscard]] virtual std::error_code readError() const = 0;
};

// Why a read of `stream` failed, where the stream knows it (a file on the disk); nothing else.
inline std::error_code readError(const std::istream& stream) {
  const auto* input = dynamic_cast<const InputStream*>(&stream);
  return input != nullptr ? input->readError() : std::error_code();
}

// A file being written, of any command (an image, a sound, a text): it takes the name whole on
// commit, or not at all.
class Output {
 public:
  virtual ~Output() = default;
  virtual std::ostream& stream() = 0;
  // Puts the file in place; what was under the name stays as it was when a write, the close or
  // the naming failed, the cause returned.
  [[nodiscard]] virtual std::error_code commit() = 0;
};

// The files the driver reads and writes, by the names the user gave.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The file opened for binary reading; a directory is not.
  virtual ErrorOr<std::unique_ptr<std::istream>> openInput(const std::string& name) = 0;
  // The file the name reaches, links followed.
  virtual ErrorOr<FileStatus> status(const std::string& name) = 0;
  // A new output that will take the name.
  virtual ErrorOr<std::unique_ptr<Output>> createOutput(const std::string& name) = 0;
};

// Whether the two names reach one file, whatever their spelling.
inline bool isSameFile(FileSystem& files, const std::string& first, const std::string& second) {
  const auto firstStatus = files.status(first);
  const auto secondStatus = files.status(second);
  return firstStatus && secondStatus && sameFile(*firstStatus, *secondStatus);
}

// The disk, relative to the current directory; outputs are files::OutputFile.
class DiskFileSystem final : public FileSystem {
 public:
  ErrorOr<std::unique_ptr<std::istream>> openInput(const std::string& name) override;
  ErrorOr<FileStatus> status(const std::string& name) override;
  ErrorOr<std::unique_ptr<Output>> createOutput(const std::string& name) override;
};

// While one is alive, the first SIGINT or SIGTERM (Ctrl-C on a Windows console) ends the process
// no more: the reading of DiskFileSystem's files stops there, as at their end, and interrupted()
// says so. A second one, or one at any other moment, ends the process as ever.
class InterruptCaught {
 public:
  InterruptCaught();
  ~InterruptCaught();
  InterruptCaught(const InterruptCaught&) = delete;
  InterruptCaught& operator=(const InterruptCaught&) = delete;
};
bool interrupted();
// Whether standard error is a terminal, where a line may be written again in place.
bool errorIsTerminal();

// Files held in memory, by name: a name is one file, spelled exactly so.
class MemoryFileSystem final : public FileSystem {
 public:
  void add(const std::string& name, std::string bytes);
  // Every file, the outputs committed included.
  [[nodiscard]] const std::map<std::string, std::string>& contents() const { return contents_; }
  // The names of the outputs committed, in the order of their commits.
  [[nodiscard]] const std::vector<std::string>& written() const { return written_; }

  ErrorOr<std::unique_ptr<std::istream>> openInput(const std::string& name) override;
  ErrorOr<FileStatus> status(const std::string& name) override;
  ErrorOr<std::unique_ptr<Output>> createOutput(const std::string& name) override;

 private:
  class MemoryOutput;
  void commit(const std::string& name, std::string bytes);

  std::map<std::string, std::string> contents_;
  std::map<std::string, std::uint64_t> ids_;  // from 1, in the order the names were first given
  std::vector<std::string> written_;
};

}  // namespace brelkom::files
