#include <filesystem>
#include <fstream>
#include <system_error>

#include "files/file_system.hpp"
#include "files/output_file.hpp"

namespace brelkom::files {

namespace {

namespace fs = std::filesystem;

class DiskImage final : public ImageFile {
 public:
  explicit DiskImage(const std::string& name) : file_(name) {}

  [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
  std::ostream& stream() override { return file_.stream(); }
  bool commit() override { return file_.commit(); }

 private:
  OutputFile file_;
};

}  // namespace

std::unique_ptr<std::istream> DiskFileSystem::openInput(const std::string& name) {
  std::error_code error;
  if (fs::is_directory(name, error)) {
    return nullptr;  // a directory opens as a stream on some systems, and reads as nothing
  }
  auto input = std::make_unique<std::ifstream>(name, std::ios::binary);
  if (!input->is_open()) {
    return nullptr;
  }
  return input;
}

std::optional<std::uint64_t> DiskFileSystem::fileSize(const std::string& name) {
  std::error_code error;
  const fs::file_status status = fs::status(name, error);
  if (error || !fs::is_regular_file(status)) {
    return std::nullopt;
  }
  const std::uintmax_t size = fs::file_size(name, error);
  if (error) {
    return std::nullopt;
  }
  return size;
}

bool DiskFileSystem::isSameFile(const std::string& first, const std::string& second) {
  std::error_code error;
  return fs::equivalent(first, second, error);
}

std::unique_ptr<ImageFile> DiskFileSystem::createImage(const std::string& name) {
  auto image = std::make_unique<DiskImage>(name);
  if (!image->isOpen()) {
    return nullptr;
  }
  return image;
}

}  // namespace brelkom::files
