#include "drawing/tool_column.h"
#include "drawing/frames.h"
