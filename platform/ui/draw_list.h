// The UI draw list now lives with the renderer that consumes it
// (platform/render/draw_list.h); the toolkit fills it. This header keeps
// older includes working.
#pragma once

#include "platform/render/draw_list.h"
