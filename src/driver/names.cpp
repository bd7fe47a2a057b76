#include "driver/names.hpp"

#include <algorithm>

namespace brelkom {

namespace {

// Copies `part` into `name` from `position` on; what would land past the end is dropped.
void copyInto(k5::CassetteName& name, std::size_t position, std::string_view part) {
  const std::size_t length = std::min(part.size(), name.size() - position);
  std::copy_n(part.begin(), length, name.begin() + static_cast<std::ptrdiff_t>(position));
}

// a-z only, whatever the locale: digits, punctuation and bytes above 0x7F stay as they are
std::uint8_t upperCaseLetter(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

}  // namespace

k5::CassetteName makeCassetteName(std::string_view argument) {
  k5::CassetteName name{};
  name.fill(' ');
  const auto dot = argument.find('.');
  // the name part is not cut at 8 bytes: up to three more run into the extension's place,
  // where the extension, if there is one, overwrites them
  copyInto(name, 0, argument.substr(0, dot));
  if (dot != std::string_view::npos) {
    copyInto(name, k5::kNamePartLength, argument.substr(dot + 1));
  }
  std::transform(name.begin(), name.end(), name.begin(), upperCaseLetter);
  return name;
}

std::string_view lastPathComponent(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "\\/:";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  const auto separator = path.find_last_of(kSeparators);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string makeOutputFileName(const k5::CassetteName& name) {
  std::string fileName;
  for (std::size_t i = 0; i < k5::kNamePartLength && name[i] != ' ' && name[i] != 0; ++i) {
    fileName += static_cast<char>(name[i]);
  }
  return fileName + ".K5";
}

std::string displayName(const k5::CassetteName& name) {
  const auto part = [&name](std::size_t from, std::size_t length) {
    std::string text;
    for (std::size_t i = from; i < from + length; ++i) {
      const auto byte = name.at(i);
      text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  const std::string extension = part(k5::kNamePartLength, k5::kExtensionLength);
  return part(0, k5::kNamePartLength) + (extension.empty() ? "" : "." + extension);
}

}  // namespace brelkom
