#include <imgui.h>
#include "drawing/frame.h"
