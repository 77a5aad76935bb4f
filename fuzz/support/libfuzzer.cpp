#include <cstdint>

#include "fuzz/support/target.h"

// A fuzzing program holds one target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fenwa::fuzz::Targets().begin()->second({reinterpret_cast<const char*>(data), size});
  return 0;
}
