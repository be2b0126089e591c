#include <stb_image_resize.h>
#include "platform/numeric.h"
  #  include "shell/app_state.h"
