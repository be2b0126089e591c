/*
 * Drives the application through ImGui frames without a window. The mouse helpers store pointer
 * and button state in the harness, and frame() copies it into ImGui's IO, so a pressed button
 * stays down over later frames until something releases it. Each frame records its widgets in a
 * probe kept as last_probe_, where the click methods look labels up. So start() must come before
 * any frame, and a frame before any click by label.
 */
#include "support/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace tindrel::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // The random part separates test processes; the counter separates directories made within one
    // process.
    static std::atomic<int> counter{0};
    std::random_device rd;
    previous_ = fs::current_path();
    path_ = fs::temp_directory_path() /
            ("tindrel-test-" + std::to_string(rd()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(path_);
    fs::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Step out before deleting, since Windows refuses to remove a process's current directory. The
    // error codes keep the destructor from throwing.
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

UiHarness::UiHarness(bool own_directory, ImVec2 display) : display_(display) {
    if (own_directory) dir = std::make_unique<TempDir>();
    // The application sets its fonts up when it starts; the atlas is built after that.
    imgui_ = std::make_unique<HeadlessImGui>(display_, false);
}

UiHarness::~UiHarness() {
    // The application goes first, while its ImGui context still exists.
    app_.reset();
    current_ui_probe() = nullptr;
    imgui_.reset();
}

AppState& UiHarness::start() {
    app_ = AppState::create(fakes.services(), pen);
    HeadlessImGui::build_fonts();
    return *app_;
}

void UiHarness::frame(const FrameInput& input) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse_;
    io.MouseDown[0] = mouse_down_;
    io.MouseDown[1] = right_down_;
    io.KeyCtrl = input.ctrl;
    io.KeyShift = input.shift;
    io.KeyAlt = input.alt;
    UiProbe probe;
    // The probe lives on this stack frame, so the shared pointer is cleared again before the probe
    // is moved away.
    current_ui_probe() = &probe;
    imgui_->display = display_;
    imgui_->new_frame();
    app_->update(input);
    if (after_update) after_update();
    ImGui::Render();
    current_ui_probe() = nullptr;
    last_probe_ = std::move(probe);
}

void UiHarness::key(Key k, bool ctrl, bool shift, bool alt) {
    FrameInput down;
    down.keys.push_back({k, true, false, ctrl, shift, alt});
    down.ctrl = ctrl;
    down.shift = shift;
    down.alt = alt;
    down.held[static_cast<std::size_t>(k)] = true;
    frame(down);
    FrameInput up;
    up.keys.push_back({k, false, false, ctrl, shift, alt});
    up.ctrl = ctrl;
    up.shift = shift;
    up.alt = alt;
    frame(up);
}

// The held state lives in this one input, not in the harness: a following plain frame() reports no
// key held. A long hold is a call per frame, with repeat set after the first.
void UiHarness::key_down(Key k, bool repeat, bool ctrl) {
    FrameInput in;
    in.keys.push_back({k, true, repeat, ctrl});
    in.ctrl = ctrl;
    in.held[static_cast<std::size_t>(k)] = true;
    frame(in);
}

void UiHarness::key_up(Key k) {
    FrameInput in;
    in.keys.push_back({k, false, false});
    frame(in);
}

void UiHarness::mouse_move(ImVec2 pos) {
    mouse_ = pos;
    frame();
}

void UiHarness::mouse_down(ImVec2 pos) {
    mouse_ = pos;
    mouse_down_ = true;
    frame();
}

void UiHarness::mouse_up(ImVec2 pos) {
    mouse_ = pos;
    mouse_down_ = false;
    frame();
}

void UiHarness::mouse_burst(const std::vector<ImVec2>& path, bool down) {
    if (path.empty()) return;
    FrameInput in;
    in.pointer_samples = path;
    mouse_ = path.back();
    mouse_down_ = down;
    frame(in);
}

void UiHarness::click_at(ImVec2 pos) {
    // The move gets its own frame, so that ImGui sees the pointer over the widget before the press
    // arrives.
    mouse_move(pos);
    mouse_down(pos);
    mouse_up(pos);
}

ImVec2 UiHarness::centre_of(const std::string& label) const {
    const UiProbe::Item* item = find(label);
    if (!item) return ImVec2(-1, -1);
    return ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
}

bool UiHarness::click(const std::string& label) {
    const UiProbe::Item* item = find(label);
    if (!item) {
        ADD_FAILURE() << "no widget labelled \"" << label << "\" in the last frame";
        return false;
    }
    // The item points into last_probe_, which the click's first frame replaces; the centre is
    // taken before that.
    click_at(item->centre());
    return true;
}

bool UiHarness::click(const std::string& window, const std::string& label) {
    const UiProbe::Item* item = find(window, label);
    if (!item) {
        ADD_FAILURE() << "no widget labelled \"" << label << "\" in window \"" << window << "\" in the last frame";
        return false;
    }
    click_at(item->centre());
    return true;
}

} // namespace tindrel::testing
