// Built as a kernel is (see CMakeLists.txt); must not compile: kernels have no toolkit.
#include <imgui.h>
