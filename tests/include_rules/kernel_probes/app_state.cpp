// Built as a kernel is (see CMakeLists.txt); must not compile: the AppState record needs the toolkit.
#include "shell/app_state.h"
