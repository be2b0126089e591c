// Built once per form (see CMakeLists.txt): form 0 only reads the records and must compile; every other
// form writes one of them from outside its operations and must not.
#include <algorithm>
#include <utility>
#include <vector>

#include "reference/reference_session.h"
#include "shell/app_state.h"

namespace tindrel {

void probe(AppState& app) {
#if PROBE_FORM == 0
    const auto& s = app.session;
    std::vector<std::uint64_t> copy = s.reference_order();
    std::sort(copy.begin(), copy.end());
    (void)app.timer.timer_deadline();
    (void)app.shown_reference.reference_texture();
    (void)copy;
#elif PROBE_FORM == 1
    auto& s = app.session;
    s.reference_position = 3;
#elif PROBE_FORM == 2
    auto& s = app.session;
    s.reference_position() = 3;
#elif PROBE_FORM == 3
    app.session = {};
#elif PROBE_FORM == 4
    app.timer = CroquisTimer{};
#elif PROBE_FORM == 5
    std::sort(app.session.reference_order().begin(), app.session.reference_order().end());
#elif PROBE_FORM == 6
    std::vector<std::uint64_t> v;
    v.swap(app.session.reference_order());
#elif PROBE_FORM == 7
    app.session.reference_paths().at(0) = "x.png";
#elif PROBE_FORM == 8
    auto& [folder, paths, order, position, build_rx, progress_rx, done, total, name] = app.session;
    position = 3;
#elif PROBE_FORM == 9
    [&s = app.session] { shuffle_pass(s.reference_order(), 1); }();
#elif PROBE_FORM == 10
    (app.timer)
        .timer_running = true;
#elif PROBE_FORM == 11
    app.shown_reference = ShownReference{};
#elif PROBE_FORM == 12
    decltype(app.session)* s = &app.session;
    s->reference_position_ = 3;
#endif
}

} // namespace tindrel
