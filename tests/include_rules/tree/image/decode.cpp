#include <shell/app_state.h>
#include "imgui.h"
#include <platform/numeric.h>
#include "codecs_local.h"
#include "../shell/app_state.h"
#include "../platform/numeric.h"
#include "./codecs_local.h"
