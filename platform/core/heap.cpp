#include "platform/core/heap.h"

#include <cstdlib>  // defines __GLIBC__ under the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rf {
namespace {
constexpr int kOwnPagesFrom = 64 * 1024;   // bytes; blocks this large or larger are mapped on their own
constexpr int kTrimTopFrom = 128 * 1024;   // bytes of free heap top that go back to the system
}  // namespace

void KeepHeapTight() {
#if defined(__GLIBC__)
    // Setting either also stops the library from raising them on its own.
    mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
    mallopt(M_TRIM_THRESHOLD, kTrimTopFrom);
#endif
}

void ReturnFreeHeapPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace rf
