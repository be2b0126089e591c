/*
 * Timer record that derives paused from its running flag, so it starts paused.
 */
#pragma once
struct CroquisTimer {
    bool timer_running = false;
    Instant timer_deadline{};

    bool paused() const { return !timer_running; }
    void pause(Instant now);
};
