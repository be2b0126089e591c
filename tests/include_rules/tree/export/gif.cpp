#include <gif_lib.h>
#include "export/export_section.h"
#include "settings/enums.h"
