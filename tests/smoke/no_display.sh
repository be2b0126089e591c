#!/usr/bin/env bash
# Without a display the shell can't start: the program says so on standard error, with SDL's reason, exits
# 1 at once and writes nothing (no settings file). SDL has drivers that draw nowhere (offscreen, dummy); one nobody asked
# for must not stand in for the display.
set -uo pipefail
binary=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A display number nothing answers on.
free=95
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

failed=0
# check NAME ENV...: the program under env with ENV must fail the way the shell's failure reads.
check() {
  local name=$1
  shift
  rm -f tindrel_settings.json
  local started=$SECONDS
  # timeout's own status (124) is a failure too: the program ran on.
  err=$(timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" "$binary" 2>&1 >/dev/null)
  local status=$? took=$((SECONDS - started))
  echo "$name: status $status after $took s, stderr: $err"
  local why=""
  [ $status -eq 1 ] || why="exit status $status, not 1"
  # Its own words, then SDL's reason: another error (a file, memory) is not this one.
  grep -qE '^Error: no display to show the window on \(.+\)$' <<<"$err" ||
    why="${why:+$why; }no \"Error: no display to show the window on (...)\" line on standard error"
  [ $took -le 10 ] || why="${why:+$why; }took $took s"
  [ -e tindrel_settings.json ] && why="${why:+$why; }it wrote tindrel_settings.json"
  if [ -n "$why" ]; then
    echo "FAIL ($name): $why"
    failed=1
  fi
}
check "DISPLAY unset"
check "DISPLAY=:$free with nothing there" DISPLAY=":$free"
check "x11 asked for, DISPLAY unset" SDL_VIDEODRIVER=x11
exit $failed
