#include <iostream>
#include <string>
#include <vector>

#include "driver/commands.hpp"
#include "driver/messages.hpp"
#include "files/file_system.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // every line reaches standard output as it is printed: none is lost to a crash or a signal
  std::cout << std::unitbuf;
  brelkom::files::DiskFileSystem disk;
  const brelkom::ExitStatus status = brelkom::runCommandLine(disk, arguments, std::cout);
  if (!std::cout.flush()) {
    brelkom::messages::print(std::cerr, brelkom::messages::kConsoleFailed);
    return brelkom::kFailure;
  }
  return status;
}
