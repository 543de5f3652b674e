// The UI toolkit in one include: canvases, rectangles, graphics (images, raw
// images, texts), controls (buttons, scroll views), canvas groups, layout
// groups, the event system with its ray cast, and the game's sprites.
#pragma once

#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/selectable.h"
#include "platform/ui/sprites.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_rect.h"
