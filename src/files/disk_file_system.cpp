#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <ios>
#include <memory>
#include <span>
#include <streambuf>
#include <system_error>

#include "files/file_system.hpp"
#include "files/output_file.hpp"
#include "files/platform.hpp"

namespace brelkom::files {

namespace {

namespace fs = std::filesystem;

// The name the driver holds as the system takes it: on Windows, where the driver holds UTF-8, in
// UTF-16 (bytes that are no UTF-8, a name cut inside a character, name no file there); elsewhere
// the bytes as they are.
ErrorOr<fs::path> pathOf(const std::string& name) {
#ifdef _WIN32
  try {
    return fs::path(std::u8string(name.begin(), name.end()));
  } catch (const std::system_error&) {
    return std::make_error_code(std::errc::illegal_byte_sequence);
  }
#else
  return fs::path(name);
#endif
}

// A file read through its descriptor, in chunks, keeping the cause of a read that failed; large
// reads go straight to the reader's bytes.
class InputFile final : public InputStream {
 public:
  explicit InputFile(int handle) : InputStream(nullptr), buffer_(handle) { rdbuf(&buffer_); }

  [[nodiscard]] std::error_code readError() const override { return buffer_.error(); }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int handle) : handle_(handle) {}
    ~Buffer() override { platform::closeFile(handle_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    [[nodiscard]] std::error_code error() const { return error_; }

   protected:
    int_type underflow() override {
      const long length = readInto(std::span(*bytes_));
      if (length <= 0) {
        return traits_type::eof();
      }
      setg(bytes_->data(), bytes_->data(), bytes_->data() + length);
      return traits_type::to_int_type(*gptr());
    }

    std::streamsize xsgetn(char* bytes, std::streamsize count) override {
      std::streamsize copied = 0;
      while (copied < count) {
        if (gptr() < egptr()) {
          const std::streamsize held = std::min<std::streamsize>(count - copied, egptr() - gptr());
          std::copy_n(gptr(), held, bytes + copied);
          gbump(static_cast<int>(held));
          copied += held;
          continue;
        }
        const auto wanted = static_cast<std::size_t>(count - copied);
        // a short read goes through the buffer, so that the next ones take no read of their own
        if (wanted < bytes_->size()) {
          if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
          }
          continue;
        }
        const long length = readInto(std::span(bytes + copied, wanted));
        if (length <= 0) {
          break;
        }
        copied += length;
      }
      return copied;
    }

    pos_type seekoff(off_type offset, std::ios::seekdir direction,
                     std::ios::openmode /*which*/) override {
      // the place the reader is at lies behind what the buffer still holds
      const std::int64_t held = egptr() - gptr();
      if (direction == std::ios::cur && offset == 0) {  // where it is: the buffer stays
        const std::int64_t at = platform::seek(handle_, 0, platform::Origin::Current);
        return at < 0 ? pos_type(off_type(-1)) : pos_type(at - held);
      }
      const auto origin = direction == std::ios::beg   ? platform::Origin::Start
                          : direction == std::ios::cur ? platform::Origin::Current
                                                       : platform::Origin::End;
      const std::int64_t at = platform::seek(
          handle_, origin == platform::Origin::Current ? offset - held : offset, origin);
      setg(nullptr, nullptr, nullptr);
      return at < 0 ? pos_type(off_type(-1)) : pos_type(at);
    }

    pos_type seekpos(pos_type position, std::ios::openmode which) override {
      return seekoff(off_type(position), std::ios::beg, which);
    }

   private:
    static constexpr std::size_t kChunk = std::size_t{64} * 1024;

    long readInto(std::span<char> bytes) {
      long length = 0;
      do {
        if (platform::interrupted()) {
          return 0;  // a reading stopped ends there
        }
        errno = 0;
        length = platform::readSome(handle_, bytes);
      } while (length < 0 && errno == EINTR);
      if (length < 0) {
        // the stream takes a throw for a failed read: its reader sees badbit, as with a file
        // stream, where an end of file is eofbit alone
        error_ = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        throw std::system_error(error_);
      }
      return length;
    }

    int handle_;
    std::unique_ptr<std::array<char, kChunk>> bytes_ =
        std::make_unique_for_overwrite<std::array<char, kChunk>>();
    std::error_code error_;
  };

  Buffer buffer_;
};

class DiskOutput final : public Output {
 public:
  explicit DiskOutput(const fs::path& path) : file_(path) {}

  [[nodiscard]] std::error_code error() const { return file_.error(); }
  std::ostream& stream() override { return file_.stream(); }
  std::error_code commit() override { return file_.commit(); }

 private:
  OutputFile file_;
};

}  // namespace

ErrorOr<std::unique_ptr<std::istream>> DiskFileSystem::openInput(const std::string& name) {
  const auto file = status(name);
  if (!file) {
    return file.error();
  }
  if (file->kind == FileKind::Directory) {
    // a directory opens as a stream on some systems, and reads as nothing
    return std::make_error_code(std::errc::is_a_directory);
  }
  errno = 0;
  const int handle = platform::openRead(*pathOf(name));
  if (handle < 0) {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  }
  return std::unique_ptr<std::istream>(std::make_unique<InputFile>(handle));
}

ErrorOr<FileStatus> DiskFileSystem::status(const std::string& name) {
  const auto path = pathOf(name);
  if (!path) {
    return path.error();
  }
  return platform::fileStatus(*path);
}

InterruptCaught::InterruptCaught() { platform::catchInterrupt(true); }

InterruptCaught::~InterruptCaught() { platform::catchInterrupt(false); }

bool interrupted() { return platform::interrupted(); }

bool errorIsTerminal() { return platform::errorIsTerminal(); }

ErrorOr<std::unique_ptr<Output>> DiskFileSystem::createOutput(const std::string& name) {
  const auto path = pathOf(name);
  if (!path) {
    return path.error();
  }
  auto output = std::make_unique<DiskOutput>(*path);
  if (output->error()) {
    return output->error();
  }
  return std::unique_ptr<Output>(std::move(output));
}

}  // namespace brelkom::files
