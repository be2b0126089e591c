#include "export/export_section.h"
#include "drawing/frame_navigator.h"
#include "drawing/playback_controls.h"
#include <shell/app_state.h>
