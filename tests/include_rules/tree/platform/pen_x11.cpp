#include <X11/Xlib.h>
#include <SDL_syswm.h>
#include "platform/pen.h"
