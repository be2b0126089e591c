#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "shell/app_state.h"
#include "shell/ui_probe.h"
#include "support/fakes.h"
#include "support/imgui_context.h"

namespace tindrel::testing {

// A fresh temporary directory, made the working directory for the test's life.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Fake services with defaults that keep tests away from the real system.
struct FakeServices {
    FakeClock clock;
    FakeTextureStore textures;
    FakeDialogs dialogs;
    FakeRepaint repaint;
    FakeEnvironment environment;
    FakeSystem system;
    Services services() { return Services{&clock, &textures, &dialogs, &repaint, &environment, &system}; }
};

// Drives AppState::update in a headless ImGui context, frame by frame, with scripted mouse and keys.
class UiHarness {
public:
    // Runs in a fresh working directory unless told to use the current one.
    explicit UiHarness(bool own_directory = true, ImVec2 display = ImVec2(1280, 980));
    ~UiHarness();

    // Builds the application; call after preparing fakes or files.
    AppState& start();
    AppState& app() { return *app_; }

    // One frame: the given keys, the current mouse state, then update and render.
    void frame(const FrameInput& input = {});
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void key(Key k, bool ctrl = false, bool shift = false, bool alt = false);
    void key_down(Key k, bool repeat = false, bool ctrl = false);
    void key_up(Key k);

    // The display size of the following frames, as when the window is resized.
    void set_display(ImVec2 size) { display_ = size; }
    // Sets the pointer for the next frame without running one (for frames that also carry keys).
    void set_mouse(ImVec2 pos, bool down) {
        mouse_ = pos;
        mouse_down_ = down;
    }
    // Holds the secondary (right) button from the next frame on, or lets it go.
    void set_right_button(bool down) { right_down_ = down; }
    void mouse_move(ImVec2 pos);
    void mouse_down(ImVec2 pos);
    void mouse_up(ImVec2 pos);
    // One frame that brings every position of the path, as a quick flick delivers them in one batch;
    // the pointer ends at the last one with the button as given.
    void mouse_burst(const std::vector<ImVec2>& path, bool down = true);
    // Press in one frame, release in the next.
    void click_at(ImVec2 pos);
    // Clicks the widget drawn under this label in the last frame; fails the test when there is none.
    bool click(const std::string& label);
    // The same, for the widget with this label inside the named window ("##tool_column", "Help").
    bool click(const std::string& window, const std::string& label);
    const UiProbe::Item* find(const std::string& label) const { return last_probe_.find(label); }
    const UiProbe::Item* find(const std::string& window, const std::string& label) const {
        return last_probe_.find(window, label);
    }
    ImVec2 centre_of(const std::string& label) const;

    // Extra widgets drawn after the application in every frame (a focused text field, say).
    std::function<void()> after_update;

    FakeServices fakes;
    PenHandle pen = make_pen_state();
    std::unique_ptr<TempDir> dir;
    UiProbe last_probe_;

private:
    std::unique_ptr<HeadlessImGui> imgui_;
    std::unique_ptr<AppState> app_;
    ImVec2 mouse_{-1000, -1000};
    bool mouse_down_ = false;
    bool right_down_ = false;
    ImVec2 display_;
};

} // namespace tindrel::testing
