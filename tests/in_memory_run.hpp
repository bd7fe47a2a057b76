#pragma once

// The command line run over files in memory, as the page and the fuzzer run it.

#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.hpp"
#include "files/file_system.hpp"

namespace brelkom::testing {

struct Ran {
  int status;
  std::string console;
};

inline Ran run(files::MemoryFileSystem& files, const std::vector<std::string>& arguments) {
  std::ostringstream console;
  const ExitStatus status = runCommandLine(files, arguments, console);
  return {status, console.str()};
}

}  // namespace brelkom::testing
