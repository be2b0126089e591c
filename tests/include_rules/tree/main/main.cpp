#include <SDL.h>
#include <imgui_impl_sdl.h>
#include "shell/app_state.h"
#include "platform/pen_x11.h"
