#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "files/file_system.hpp"
#include "files/output_file.hpp"
#include "files/output_file_platform.hpp"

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

class DiskImage final : public ImageFile {
 public:
  explicit DiskImage(const fs::path& path) : file_(path) {}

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
  auto input = std::make_unique<std::ifstream>(*pathOf(name), std::ios::binary);
  if (!input->is_open()) {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  }
  return std::unique_ptr<std::istream>(std::move(input));
}

ErrorOr<FileStatus> DiskFileSystem::status(const std::string& name) {
  const auto path = pathOf(name);
  if (!path) {
    return path.error();
  }
  return platform::fileStatus(*path);
}

ErrorOr<std::unique_ptr<ImageFile>> DiskFileSystem::createImage(const std::string& name) {
  const auto path = pathOf(name);
  if (!path) {
    return path.error();
  }
  auto image = std::make_unique<DiskImage>(*path);
  if (image->error()) {
    return image->error();
  }
  return std::unique_ptr<ImageFile>(std::move(image));
}

}  // namespace brelkom::files
