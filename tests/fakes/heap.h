// SPDX-License-Identifier: MIT
#pragma once
#include <malloc.h>

#include <cstddef>
#include <optional>

namespace zorvik::test {

// Heap bytes in use, to see what a load keeps; nullopt where the allocator cannot tell (the
// sanitizers bring their own).
inline std::optional<std::size_t> HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return std::nullopt;
#else
  const struct mallinfo2 mi = ::mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}

}  // namespace zorvik::test
