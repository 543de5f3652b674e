/*
 * Re-opens each named object the dynamic loader lists, loading nothing new, so that RTLD_NODELETE
 * pins it; dlclose drops the extra reference.
 */
#include "platform/sdl/keep_loaded.h"

#include <dlfcn.h>
#include <link.h>

namespace rf {

void KeepLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0])
                if (void* h = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
            return 0;
        },
        nullptr);
}

}  // namespace rf
