#include "drawing/raster.h"
#include "drawing/frames.h"
