#include "drawing/tool_column.h"
#include <imgui.h>
#include "shell/app_state.h"
#include "shell/widgets.h"
#include "reference/library.h"
#include "export/gif.h"
#include "drawing/canvas_paint.h"
