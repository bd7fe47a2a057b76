#include <iostream>
#include <string>
#include <vector>

#include "driver/conversion.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return brelkom::runConversion(arguments, std::cout);
}
