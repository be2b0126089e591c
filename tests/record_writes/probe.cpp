// Compiled once as a whole (see probe.sh): form 0 only reads the records and must raise no error; every
// other form writes one of them from outside its operations and must raise an error inside its own function.
// One compile keeps the check to seconds: the compiler reports each function's errors on their own.
#include <algorithm>
#include <utility>
#include <vector>

#include "reference/reference_session.h"
#include "shell/app_state.h"

namespace tindrel {

void form_0(AppState& app) {
    const auto& s = app.session;
    std::vector<std::uint64_t> copy = s.reference_order();
    std::sort(copy.begin(), copy.end());
    (void)app.timer.timer_deadline();
    (void)app.shown_reference.reference_texture();
    (void)copy;
}

void form_1(AppState& app) {
    auto& s = app.session;
    s.reference_position = 3;
}

void form_2(AppState& app) {
    auto& s = app.session;
    s.reference_position() = 3;
}

void form_3(AppState& app) {
    app.session = {};
}

void form_4(AppState& app) {
    app.timer = CroquisTimer{};
}

void form_5(AppState& app) {
    std::sort(app.session.reference_order().begin(), app.session.reference_order().end());
}

void form_6(AppState& app) {
    std::vector<std::uint64_t> v;
    v.swap(app.session.reference_order());
}

void form_7(AppState& app) {
    app.session.reference_paths().at(0) = "x.png";
}

void form_8(AppState& app) {
    auto& [folder, paths, order, position, build_rx, progress_rx, done, total, name] = app.session;
    position = 3;
}

void form_9(AppState& app) {
    [&s = app.session] { shuffle_pass(s.reference_order(), 1); }();
}

void form_10(AppState& app) {
    (app.timer)
        .timer_running = true;
}

void form_11(AppState& app) {
    app.shown_reference = ShownReference{};
}

void form_12(AppState& app) {
    decltype(app.session)* s = &app.session;
    s->reference_position_ = 3;
}

} // namespace tindrel
