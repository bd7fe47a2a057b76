#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brelkom::files {

// An image being written: it takes the name whole on commit, or not at all.
class ImageFile {
 public:
  virtual ~ImageFile() = default;
  virtual std::ostream& stream() = 0;
  // Puts the image in place. False when a write, the close or the naming failed; what was under
  // the name stays as it was.
  [[nodiscard]] virtual bool commit() = 0;
};

// The files the driver reads and writes, by the names the user gave.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The file opened for binary reading; nothing when it cannot be opened or is a directory.
  virtual std::unique_ptr<std::istream> openInput(const std::string& name) = 0;
  // The size of a regular file; nothing for a pipe, a device or a file that is not there.
  virtual std::optional<std::uint64_t> fileSize(const std::string& name) = 0;
  // Two names that reach one file, whatever their spelling.
  virtual bool isSameFile(const std::string& first, const std::string& second) = 0;
  // A new image that will take the name; nothing when it cannot be created.
  virtual std::unique_ptr<ImageFile> createImage(const std::string& name) = 0;
};

// The disk, relative to the current directory; images are files::OutputFile.
class DiskFileSystem final : public FileSystem {
 public:
  std::unique_ptr<std::istream> openInput(const std::string& name) override;
  std::optional<std::uint64_t> fileSize(const std::string& name) override;
  bool isSameFile(const std::string& first, const std::string& second) override;
  std::unique_ptr<ImageFile> createImage(const std::string& name) override;
};

// Files held in memory, by name: a name is one file, spelled exactly so.
class MemoryFileSystem final : public FileSystem {
 public:
  void add(const std::string& name, std::string bytes);
  // Every file, the images committed included.
  [[nodiscard]] const std::map<std::string, std::string>& contents() const { return contents_; }
  // The names of the images committed, in the order of their commits.
  [[nodiscard]] const std::vector<std::string>& written() const { return written_; }

  std::unique_ptr<std::istream> openInput(const std::string& name) override;
  std::optional<std::uint64_t> fileSize(const std::string& name) override;
  bool isSameFile(const std::string& first, const std::string& second) override;
  std::unique_ptr<ImageFile> createImage(const std::string& name) override;

 private:
  class Image;
  void commit(const std::string& name, std::string bytes);

  std::map<std::string, std::string> contents_;
  std::vector<std::string> written_;
};

}  // namespace brelkom::files
