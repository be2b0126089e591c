#pragma once
#include <imgui.h>
#include <SDL.h>
