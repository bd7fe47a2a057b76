#pragma once

#include <ostream>

#include "driver/report.hpp"
#include "files/file_system.hpp"

namespace brelkom {

// What a command works with: the files it reads and writes, by the names the user gave, the
// console its progress goes to and, for a client that wants them as data, a report of the same.
struct Run {
  files::FileSystem& files;
  std::ostream& console;
  Report* report = nullptr;
};

}  // namespace brelkom
