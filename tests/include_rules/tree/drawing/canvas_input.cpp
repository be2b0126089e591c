#include <windows.h>
#include "platform/pen_x11.h"
#include "shell/keyboard.h"
