// Samples of access to the session and timer records: the first function only reads them, while
// the other two write fields directly and also call the records' own operations.
void reads(const AppState& app) {
    if (app.session.reference_position == 0) return;
    auto n = app.session.reference_paths.size() + app.session.reference_position;
    const ReferenceSession& s = app.session;
    select_reference(app, app.session.reference_position + 1);
    // app.session.reference_position = 0; a comment is no write
}
void writes(AppState& app, ReferenceSession* other) {
    app.session.reference_position = 0;
    app.session.reference_position += 2;
    ++app.session.reference_position;
    app.session.reference_position--;
    app.session.reference_paths.clear();
    app.session.reference_paths[0] = "x";
    app.session.small_progress_name.reset();
    // The move empties the field, so it writes although the field stands on the right.
    auto taken = std::move(app.session.reference_paths);
    std::swap(app.session.reference_paths, taken);
    // A non-const reference changes nothing itself but allows writes that no longer name
    // app.session.
    ReferenceSession& alias = app.session;
    app.session.select(3);
}
void timer(AppState& app, const CroquisTimer& seen) {
    if (app.timer.timer_running && seen.paused()) app.timer.pause(app.now());
    app.timer.timer_deadline = app.now();
}
