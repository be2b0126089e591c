#include "reference/croquis_settings.h"
#include "drawing/playback_controls.h"
#include <reference/reference_view.h>
#include "reference/library.h"
#include "../shell/update.h"
