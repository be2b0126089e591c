#!/usr/bin/env bash
# One croquis session on the real binary under Xvfb: a stand-in zenity first on PATH answers the folder
# pick and hands the Small-folder question to the real zenity, the box a desktop shows, which the test
# answers with Return (its default button, Yes); the build runs, Enter starts the timer. Checks that the
# reference shows in the view and that the caption counts down with no input at all.
# The question's box must come from zenity whether or not the X server has core fonts (SDL's own box, which
# draws with them, is only for systems without a dialog program).
binary="$(realpath "$1")"
source "$(dirname "$0")/lib.sh"
# ctest allows 230 s; the waits below add up to 214 s.
give_up_after 220

real_zenity=$(command -v zenity) || fail "zenity is not installed (scripts/bootstrap installs it)"

# Three references of clearly different colours.
mkdir -p refs bin
convert -size 1200x1600 xc:'#e02020' refs/a.jpg
convert -size 1200x1600 xc:'#20c040' refs/b.jpg
convert -size 900x1200 xc:'#2040e0' refs/c.png

cat >bin/zenity <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/dialogs.log"
case "\$*" in
  *--file-selection*) echo "$work/refs"; exit 0 ;;
  *--question*) exec "$real_zenity" "\$@" ;;
esac
exit 1
EOF
chmod +x bin/zenity
export PATH="$work/bin:$PATH"

view_pixel=""
on_fail() {
  echo "dialog programs asked:"
  cat "$work/dialogs.log" 2>/dev/null || echo "(none)"
  echo "windows on the screen:"
  xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' | head -n 20
  [ -n "$view_pixel" ] && echo "last colour at the view's centre: $view_pixel"
}

start_xvfb            # 20 s
start_app 90          # 90 s: a first frame on two busy cores has taken over 40 s
window_origin

# A click on the reference view (the left column) opens the picker; the answer leads to the question.
view_x=$((origin_x + 280))
view_y=$((origin_y + 500))
xdotool mousemove "$view_x" "$view_y" click 1
clicked=$SECONDS
picker_asked() {
  app_alive
  [ -f "$work/dialogs.log" ] && return 0
  # A click that came before the window was ready to take it is made again.
  if [ $((SECONDS - clicked)) -ge 5 ]; then xdotool click 1; clicked=$SECONDS; fi
  return 1
}
wait_for 15 "folder picker" picker_asked

question_box() {
  app_alive
  box=$(xdotool search --onlyvisible --name '^Create Small folder$' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ]
}
wait_for 25 "Small-folder question in zenity's box" question_box
grep -q -- '--question' "$work/dialogs.log" || fail "the question's box is not zenity's"
grep -q -- '--ok-label=Yes --cancel-label=No' "$work/dialogs.log" || fail "the question's buttons are not Yes and No"
import -window root "$work/question.png"
xdotool windowfocus --sync "$box" key Return

# The pointer stays still from here on: the build's progress and its end must reach the window without input.
small_built() {
  app_alive
  # Until the build makes the folder, ls fails; under pipefail that must not end the script.
  [ "$( (ls refs/Small/_thumbs 2>/dev/null || true) | wc -l)" -eq 3 ]
}
wait_for 20 "Small folder of the three references" small_built

shows_reference() {
  local shot=$1 r g b
  app_alive
  import -window root "$shot"
  view_pixel=$(convert "$shot" -format "%[fx:int(255*p{$view_x,$view_y}.r)],%[fx:int(255*p{$view_x,$view_y}.g)],%[fx:int(255*p{$view_x,$view_y}.b)]" info:)
  IFS=, read -r r g b <<<"$view_pixel"
  { [ "$r" -gt 180 ] && [ "$g" -lt 80 ]; } || { [ "$g" -gt 150 ] && [ "$r" -lt 80 ]; } ||
    { [ "$b" -gt 180 ] && [ "$r" -lt 80 ]; }
}

# When the build ends the folder loads and its first reference shows, with no input at all.
wait_for 15 "reference in the view once the built folder loaded" shows_reference "$work/loaded.png"
echo "loaded: view centre $view_pixel"

# Enter starts the session: a 3 s interval, then the pose. Nothing moves from here on.
xdotool mousemove $((origin_x + WIDTH - 20)) $((origin_y + HEIGHT - 20))
xdotool key Return
step="in the interval before the pose"
sleep 3
wait_for 15 "reference in the view after the interval" shows_reference "$work/pose1.png"
echo "pose: view centre $view_pixel"
step="between two shots of the caption"
sleep 1
import -window root "$work/pose2.png"
[ -n "${TINDREL_SMOKE_SHOT:-}" ] && cp "$work/pose1.png" "$TINDREL_SMOKE_SHOT"

# The caption counts down on its own: the left column differs between two shots a second apart.
column="480x700+$((origin_x + 10))+$((origin_y + 60))"
convert "$work/pose1.png" -crop "$column" +repage "$work/column1.png"
convert "$work/pose2.png" -crop "$column" +repage "$work/column2.png"
changed=$(compare -metric AE "$work/column1.png" "$work/column2.png" null: 2>&1 || true)
echo "pixels changed in the reference column without input: $changed"
[ "${changed%%.*}" -gt 0 ] || fail "the caption did not count down"

grep -q -- '--file-selection --directory' "$work/dialogs.log" || fail "the picker was not asked"
quit_app              # 10 s
echo "session: picker, zenity's question, Small build, load and countdown all fine"
