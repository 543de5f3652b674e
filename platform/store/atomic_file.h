// The store's atomic files: WriteFileAtomic and ReadTextFile live in
// platform/core/file_io.h, where the readers and writers below the store
// reach them too.
#pragma once

#include "platform/core/file_io.h"
