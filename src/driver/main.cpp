#include <iostream>
#include <string>
#include <vector>

#include "driver/conversion.hpp"
#include "driver/messages.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // every line reaches standard output as it is printed: none is lost to a crash or a signal
  std::cout << std::unitbuf;
  const brelkom::ExitStatus status = brelkom::runConversion(arguments, std::cout);
  if (!std::cout) {
    brelkom::messages::print(std::cerr, brelkom::messages::kConsoleFailed);
    return brelkom::kFailure;
  }
  return status;
}
