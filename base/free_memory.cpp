#include "base/free_memory.h"

#include <cstddef>  // brings in the C library's feature macros

// <malloc.h> is the C library's own header, not the system's: glibc declares
// malloc_trim there, which releases free pages inside the heap too, not only its top.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rec {

void returnFreeMemory() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace rec
