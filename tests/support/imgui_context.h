#pragma once
#include <imgui.h>

namespace tindrel::testing {

// A Dear ImGui context of its own for a test or a benchmark, without a window or renderer: no .ini or
// log file, a display size, a frame time, and (unless asked not to) the font atlas built, so frames can
// begin at once. Current for its life; the previous context comes back after it.
class HeadlessImGui {
public:
    explicit HeadlessImGui(ImVec2 display = ImVec2(1280, 980), bool build_fonts = true);
    ~HeadlessImGui();
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // Builds the atlas with the fonts registered so far (call again after the application set its
    // own fonts up) and gives it a texture id, as the renderer would.
    static void build_fonts();
    // Begins a frame with this display size and a 60 Hz frame time.
    void new_frame();
    ImGuiContext* context() const { return context_; }
    ImVec2 display;

private:
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
};

} // namespace tindrel::testing
