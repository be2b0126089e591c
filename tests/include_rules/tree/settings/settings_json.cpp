#include <nlohmann/json.hpp>
#include "shell/tr.h"
