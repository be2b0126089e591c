/*
 * Stands in for ImGui's platform and renderer backends: the constructor makes a new context
 * current, new_frame() sets the size and time before each frame, and the destructor puts the
 * earlier context back.
 */
#include "support/imgui_context.h"

#include <cstdint>

#include "shell/fonts.h"

namespace tindrel::testing {

HeadlessImGui::HeadlessImGui(ImVec2 display_size, bool fonts) : display(display_size) {
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    if (fonts) build_fonts();
}

HeadlessImGui::~HeadlessImGui() {
    // Destroying the current context leaves none current, so the previous one is set afterwards.
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
}

void HeadlessImGui::build_fonts() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels is what builds the atlas; the pixels themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
}

void HeadlessImGui::new_frame() {
    // As the program's loop does: glyphs the last frame's texts lacked join the atlas first.
    if (grow_interface_fonts()) build_fonts();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
}

} // namespace tindrel::testing
