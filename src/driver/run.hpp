#pragma once

#include <ostream>

#include "files/file_system.hpp"

namespace brelkom {

// What a command works with: the files it reads and writes, by the names the user gave, and the
// console its progress goes to.
struct Run {
  files::FileSystem& files;
  std::ostream& console;
};

}  // namespace brelkom
