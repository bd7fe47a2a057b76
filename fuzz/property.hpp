#pragma once

#include <cstdio>
#include <cstdlib>

namespace brelkom::fuzzing {

// A property of the code under the fuzzer: broken, it says which and stops the run, so that
// libFuzzer keeps the input.
inline void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace brelkom::fuzzing
