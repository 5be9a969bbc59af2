// Freed memory given back, through the C library's allocator where it is glibc's.
#include "Base/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zoetra::FreedMemory {

void giveLargeBlocksPagesOfTheirOwn() {
#if defined(__GLIBC__)
  // A 1920 x 1080 picture is 8 MB and one plane of its video 2 MB: both above the bound.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void giveBack() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace zoetra::FreedMemory
