/*
 * Keeps whole files in memory as strings, looked up by name. An input stream reads the stored
 * bytes where they lie, so it depends on that entry staying unchanged while it is open. An output
 * collects its bytes in a buffer of its own, and the name shows nothing of them until commit()
 * moves them into the map through add().
 */
#include <ios>
#include <streambuf>
#include <system_error>
#include <utility>

#include "files/file_system.hpp"

namespace brelkom::files {

namespace {

// Reads bytes held elsewhere, without copying them; they must outlive it.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(const std::string& bytes) {
    // the get area is only read from, never written
    char* begin = const_cast<char*>(bytes.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    setg(begin, begin, begin + bytes.size());
  }

 protected:
  pos_type seekoff(off_type offset, std::ios::seekdir direction,
                   std::ios::openmode /*which*/) override {
    // With 10 bytes and 4 of them read, an offset of 3 from the current place gives from = 4 and
    // lands on 7. An offset of 6 lands on the end, which is allowed; 7 fails and leaves the
    // position alone.
    const off_type from = direction == std::ios::beg   ? 0
                          : direction == std::ios::cur ? gptr() - eback()
                                                       : egptr() - eback();
    // Compared without forming from + offset, which a huge offset could overflow.
    if (offset < -from || offset > egptr() - eback() - from) {
      return {off_type(-1)};
    }
    setg(eback(), eback() + from + offset, egptr());
    return {from + offset};
  }

  pos_type seekpos(pos_type position, std::ios::openmode which) override {
    return seekoff(off_type(position), std::ios::beg, which);
  }
};

class ViewStream : public std::istream {
 public:
  explicit ViewStream(const std::string& bytes) : std::istream(nullptr), buffer_(bytes) {
    // The base is built before buffer_ exists, so it starts without a buffer and in a bad state;
    // attaching one here clears that state.
    rdbuf(&buffer_);
  }

 private:
  ViewBuffer buffer_;
};

// Appends to bytes that are moved out whole at the end: an output is never copied.
class GrowingBuffer : public std::streambuf {
 public:
  std::string take() { return std::move(bytes_); }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize length) override {
    bytes_.append(bytes, static_cast<std::size_t>(length));
    return length;
  }
  // No put area is ever set, so single characters arrive here one by one; eof appends nothing and
  // still reports success.
  int_type overflow(int_type byte) override {
    if (!traits_type::eq_int_type(byte, traits_type::eof())) {
      bytes_.push_back(traits_type::to_char_type(byte));
    }
    return traits_type::not_eof(byte);
  }

 private:
  std::string bytes_;
};

}  // namespace

class MemoryFileSystem::MemoryOutput final : public Output {
 public:
  MemoryOutput(MemoryFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}

  std::ostream& stream() override { return stream_; }
  std::error_code commit() override {
    files_.commit(name_, buffer_.take());
    return {};
  }

 private:
  MemoryFileSystem& files_;
  std::string name_;
  GrowingBuffer buffer_;
  // Declared after buffer_, so that it is destroyed before the buffer it points to.
  std::ostream stream_{&buffer_};
};

void MemoryFileSystem::add(const std::string& name, std::string bytes) {
  contents_[name] = std::move(bytes);
  // The first name gets 1, the second 2; a replaced file keeps the id it had.
  ids_.try_emplace(name, ids_.size() + 1);
}

// An input stays readable until its file is replaced, which the driver never does while it reads.
ErrorOr<std::unique_ptr<std::istream>> MemoryFileSystem::openInput(const std::string& name) {
  const auto file = contents_.find(name);
  if (file == contents_.end()) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return std::unique_ptr<std::istream>(std::make_unique<ViewStream>(file->second));
}

ErrorOr<FileStatus> MemoryFileSystem::status(const std::string& name) {
  const auto file = contents_.find(name);
  if (file == contents_.end()) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  // add() enters a name in both maps, so at() finds an id for whatever it stored.
  return FileStatus{.kind = FileKind::Regular,
                    .size = file->second.size(),
                    .id = FileId{.device = 0, .file = ids_.at(name)}};
}

ErrorOr<std::unique_ptr<Output>> MemoryFileSystem::createOutput(const std::string& name) {
  return std::unique_ptr<Output>(std::make_unique<MemoryOutput>(*this, name));
}

void MemoryFileSystem::commit(const std::string& name, std::string bytes) {
  add(name, std::move(bytes));
  // A name committed twice is listed twice, in order of commit.
  written_.push_back(name);
}

}  // namespace brelkom::files
