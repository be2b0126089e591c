// Built as a kernel is (see CMakeLists.txt); must compile, so the two failing probes fail for their include.
#include "image/codecs.h"
#include "platform/atomic_file.h"
#include "export/gif.h"
