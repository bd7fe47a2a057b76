#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "driver/commands.hpp"
#include "driver/messages.hpp"
#include "files/file_system.hpp"

namespace {

// The console is standard error when standard output takes the command's output.
std::ostream& consoleFor(const std::vector<std::string>& arguments) {
  return brelkom::writesToStandardOutput(arguments) ? std::cerr : std::cout;
}

int run(const std::vector<std::string>& arguments) try {
  // every line reaches the console as it is printed: none is lost to a crash or a signal
  std::ostream& console = consoleFor(arguments);
  console << std::unitbuf;
  brelkom::files::DiskFileSystem disk;
  const brelkom::ExitStatus status = brelkom::runCommandLine(disk, arguments, console);
  if (!console.flush()) {
    brelkom::messages::print(std::cerr, brelkom::messages::kConsoleFailed);
    return brelkom::kFailure;
  }
  return status;
} catch (const std::bad_alloc&) {
  // the driver catches what its commands throw; this is what comes around them
  brelkom::messages::print(consoleFor(arguments), brelkom::messages::kOutOfMemory);
  return brelkom::kFailure;
} catch (const std::exception& error) {
  brelkom::messages::print(consoleFor(arguments), brelkom::messages::kUnexpected, {error.what()});
  return brelkom::kFailure;
}

}  // namespace

#ifdef _WIN32
// The arguments as the user typed them, in UTF-16 (the narrow ones would be cut to the ANSI code
// page), taken on as UTF-8: the names the files layer opens, and prints, as they are.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::u8string name = std::filesystem::path(argv[i]).u8string();
    arguments.emplace_back(name.begin(), name.end());
  }
  return run(arguments);
}
#else
int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
