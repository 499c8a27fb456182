#pragma once

namespace rec {

// Hands memory that the allocator holds free back to the system, where the C library
// offers a way (glibc's malloc_trim); elsewhere it does nothing. After a long list is
// dropped its pages would otherwise stay resident, scattered between live blocks.
void returnFreeMemory() noexcept;

}  // namespace rec
