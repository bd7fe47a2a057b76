#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <span>
#include <streambuf>
#include <system_error>

namespace brelkom::files {

// The file an image goes to, replaced whole or not at all.
//
// A new name, or a regular file (a symbolic link's final target included), is written as a new
// file in the same directory, synced to the disk and renamed over the name once complete, and the
// directory synced: a failed or interrupted run, or a power loss, leaves the previous file as it
// was, and two runs that race leave one of their images whole. On Linux, where /proc is mounted,
// the new file has no name until it is complete, so that even SIGKILL leaves nothing behind;
// elsewhere it has a temporary name that SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (Ctrl-C,
// Ctrl-Break and closing the console on Windows) remove before the process ends as killed by them.
// Such a signal takes effect at once until the renaming, the final sync included; one that comes
// during the renaming waits for it, and from then on the new file is in place, whole, although
// the process still ends as killed. The new file keeps a replaced file's permission bits.
//
// A device or a FIFO is written directly, and so is a name of one of this process's own
// descriptors (/dev/stdout, /dev/fd/N), where that descriptor stands: a file behind it is written
// from there on, never emptied nor replaced, and keeps what a failed run wrote. So is a regular
// file in a directory that cannot be written, or one that a sticky directory keeps from being
// renamed over (another user's, in /tmp): then a failed or interrupted run leaves it empty.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& name);
  ~OutputFile();  // without a successful commit, removes what was written
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Why the file could not be opened, or why the last write failed; nothing while all is well.
  [[nodiscard]] std::error_code error() const { return error_; }
  // Unbuffered: each write goes to the file at once.
  std::ostream& stream() { return stream_; }
  // Closes the file and puts it in place. The cause when a write, the close or the renaming
  // failed; what was there stays as it was.
  [[nodiscard]] std::error_code commit();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(OutputFile& file) : file_(file) {}

   protected:
    std::streamsize xsputn(const char* bytes, std::streamsize length) override;
    int_type overflow(int_type byte) override;

   private:
    OutputFile& file_;
  };

  void open(const std::filesystem::path& name);
  void openInPlace();
  bool write(std::span<const char> bytes);
  // Syncs and closes the file and gives it its name; signals are held back across the closing
  // and the renaming alone.
  bool putInPlace();
  void discard();

  std::filesystem::path target_;     // the final file, links followed
  std::filesystem::path temporary_;  // the new file's temporary name, when it has one
  int handle_ = -1;
  bool unnamed_ = false;  // the new file has no name yet
  bool inPlace_ = false;  // the target itself is being written
  bool regular_ = false;  // a regular file, synced before it is put in place
  std::error_code error_;
  bool committed_ = false;
  Buffer buffer_{*this};
  std::ostream stream_{&buffer_};
};

}  // namespace brelkom::files
