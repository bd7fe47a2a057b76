#pragma once

#include <memory>

namespace brelkom::buffer {

// A T on the heap, its bytes left as they are: a large buffer of which a small run uses little
// touches only the pages it writes. (std::make_unique would zero it; the libc++ of the page's
// emscripten has no make_unique_for_overwrite.)
template <typename T>
std::unique_ptr<T> makeUnfilled() {
  return std::unique_ptr<T>(new T);  // NOLINT(modernize-make-unique)
}

}  // namespace brelkom::buffer
