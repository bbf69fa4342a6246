// SPDX-License-Identifier: MIT
#include "text/lines.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvik {

// Sixteen bytes at a time where the processor compares them so; a list file of 100 MB is
// read at start-up, and a byte at a time (or a memchr for each of the two bytes at each
// place, as find_first_of does) costs several times a plain scan.
std::size_t FindLineEnd(std::string_view text, std::size_t from) {
  const char* p = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (hits != 0)
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
  }
#endif
  for (; i < size; ++i) {
    if (p[i] == '\r' || p[i] == '\n') return i;
  }
  return size;
}

}  // namespace zorvik
