#!/usr/bin/env bash
# One croquis session on the real binary under Xvfb: a stand-in dialog program on PATH answers the folder
# pick and the Small-folder question, the build runs, Enter starts the timer. Checks that the reference
# shows in the view and that the caption counts down with no input at all.
set -euo pipefail
binary="$(realpath "$1")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Three references of clearly different colours.
mkdir -p refs bin run
convert -size 1200x1600 xc:'#e02020' refs/a.jpg
convert -size 1200x1600 xc:'#20c040' refs/b.jpg
convert -size 900x1200 xc:'#2040e0' refs/c.png

# The dialog program: the folder for a pick, Yes for a question.
cat >bin/zenity <<EOF
#!/bin/sh
echo "\$*" >>"$work/dialogs.log"
case "\$*" in
  *--question*) echo Yes; exit 0 ;;
  *--file-selection*) echo "$work/refs"; exit 0 ;;
esac
exit 1
EOF
chmod +x bin/zenity

Xvfb -displayfd 3 -screen 0 1400x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display_number=$(head -n 1 "$work/display")
[ -n "$display_number" ] || { echo "Xvfb did not start"; exit 1; }
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=":$display_number"
sleep 0.5

(cd run && PATH="$work/bin:$PATH" LANG=C.UTF-8 exec "$binary" 2>"$work/stderr.txt") &
app_pid=$!
fail() {
  echo "$1"
  cat "$work/stderr.txt" 2>/dev/null | tr -d '\a' | tail -5
  [ -f "$work/dialogs.log" ] && cat "$work/dialogs.log"
  kill $app_pid 2>/dev/null || true
  exit 1
}
window=""
for _ in $(seq 1 150); do
  window=$(xdotool search --onlyvisible --name '^Tindrel$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 $app_pid 2>/dev/null || fail "program exited early"
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y, WIDTH, HEIGHT

# The first frame comes after the font atlas is built; wait for a picture.
for _ in $(seq 1 120); do
  import -window root "$work/start.png"
  [ "$(convert "$work/start.png" -format '%k' info:)" -gt 8 ] && break
  sleep 0.5
done

# A click on the reference view (the left column) opens the picker; the answer leads to the question
# and the build. The pointer stays still from here on: the build's progress and its end must reach the
# window without input.
view_x=$((X + 280))
view_y=$((Y + 500))
xdotool mousemove "$view_x" "$view_y" click 1
for i in $(seq 1 600); do
  # A click that came before the window was ready to take it is made again.
  if [ $((i % 50)) -eq 0 ] && [ ! -f "$work/dialogs.log" ]; then xdotool click 1; fi
  sleep 0.1
  # Where SDL can show its own box, answer it with its default button (Yes).
  box=$(xdotool search --name 'Create Small folder' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ] && xdotool key --window "$box" Return
  # Until the build makes the folder, ls fails; under pipefail that must not end the script.
  thumbs=$( (ls refs/Small/_thumbs 2>/dev/null || true) | wc -l)
  [ "$thumbs" -eq 3 ] && break
done
[ "$thumbs" -eq 3 ] || fail "the Small folder was not built"

shows_reference() {
  local pixel r g b
  pixel=$(convert "$1" -format "%[fx:int(255*p{$view_x,$view_y}.r)],%[fx:int(255*p{$view_x,$view_y}.g)],%[fx:int(255*p{$view_x,$view_y}.b)]" info:)
  echo "view centre: $pixel"
  IFS=, read -r r g b <<<"$pixel"
  { [ "$r" -gt 180 ] && [ "$g" -lt 80 ]; } || { [ "$g" -gt 150 ] && [ "$r" -lt 80 ]; } ||
    { [ "$b" -gt 180 ] && [ "$r" -lt 80 ]; }
}

# When the build ends the folder loads and its first reference shows, with no input at all.
shown=no
for _ in $(seq 1 60); do
  import -window root "$work/loaded.png"
  if shows_reference "$work/loaded.png"; then shown=yes; break; fi
  sleep 0.5
done
[ "$shown" = yes ] || fail "the built folder did not show without input"

# Enter starts the session: a 3 s interval, then the pose. Nothing moves from here on.
xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT - 20))
xdotool key Return

# The reference shows in the view, in one of the three colours, once the interval is over (a slow build
# of the program on a busy machine takes longer).
shown=no
sleep 3
for _ in $(seq 1 60); do
  import -window root "$work/pose1.png"
  if shows_reference "$work/pose1.png"; then shown=yes; break; fi
  sleep 0.5
done
[ "$shown" = yes ] || fail "the reference is not shown in the view"
sleep 1
import -window root "$work/pose2.png"
[ -n "${TINDREL_SMOKE_SHOT:-}" ] && cp "$work/pose1.png" "$TINDREL_SMOKE_SHOT"

# The caption counts down on its own: the left column differs between two shots a second apart.
column="480x700+$((X + 10))+$((Y + 60))"
convert "$work/pose1.png" -crop "$column" +repage "$work/column1.png"
convert "$work/pose2.png" -crop "$column" +repage "$work/column2.png"
changed=$(compare -metric AE "$work/column1.png" "$work/column2.png" null: 2>&1 || true)
echo "pixels changed in the reference column without input: $changed"
[ "${changed%%.*}" -gt 0 ] || fail "the caption did not count down"

grep -q -- '--file-selection --directory' "$work/dialogs.log" || fail "the picker was not asked"
grep -q -- '--question' "$work/dialogs.log" || fail "the question was not asked"

kill -TERM $app_pid
status=0
wait $app_pid || status=$?
echo "exit status: $status"
[ $status -eq 0 ] || fail "bad exit status"
