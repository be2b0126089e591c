#include "drawing/tool_column.h"
#include "export/export_section.h"
#include "main/loop.h"
