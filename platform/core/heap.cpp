#include "platform/core/heap.h"

#include <cstdlib>  // defines __GLIBC__ under the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rf {
namespace {
constexpr int kOwnMappingFrom = 128 * 1024;  // bytes; a block this large or larger may be mapped on its own
constexpr int kTrimTopFrom = 128 * 1024;    // bytes of free heap top past which it goes back to the system
}  // namespace

void KeepHeapTight() {
#if defined(__GLIBC__)
    // Setting either also stops the library from raising them on its own.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    mallopt(M_TRIM_THRESHOLD, kTrimTopFrom);
#endif
}

}  // namespace rf
