#!/usr/bin/env bash
# A message box meant to have no title has none on screen: the toolkit
# would put the program's name in an empty title, and the window system
# would show "Sentello" above "Veuillez entrer un entier valide !".
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/a11y.sh"
need_cmd xprop
start_xvfb
start_a11y
$have_a11y || skip "the accessibility bus's Python bindings (python3-pyatspi) are missing"

app=$(install_program "$WORK/app")
printf '192.0.2.1;Serveur\r\n' >"$(dirname "$app")/ips.txt"
start_program "$app"
win=$(wait_window Sentello 20) || fail "the main window did not appear"

# The interval's text box stands just left of its "OK" button.
place=$(a11y where Sentello OK) || fail "no OK button on the accessibility bus"
read -r x y w h <<<"$place"
xdotool windowfocus --sync "$win"
xdotool mousemove --sync $((x - 20)) $((y + h / 2)) click --repeat 3 1
xdotool type --delay 30 "abc"
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1

# The box: a dialog window of the program's, transient for the main window.
box=
find_box() {
  local w
  for w in $(xdotool search --onlyvisible --class sentello 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && { box=$w; return 0; }
  done
  return 1
}
wait_for 20 find_box || fail "no box after an interval of \"abc\""
# The box's accessible name is its text.
box_shown() { [[ -n $(a11y show "Veuillez entrer un entier valide !") ]]; }
wait_for 20 box_shown || fail "the box shown is not the interval's"
for property in _NET_WM_NAME WM_NAME; do
  value=$(xprop -id "$box" "$property")
  # xprop shows an empty text as nothing after "=" (or as "").
  [[ $value =~ ^$property\([A-Z0-9_]+\)\ =\ ?(\"\")?$ ]] || fail "the box's $property: $value"
  echo "  $value"
done
a11y press "Veuillez entrer un entier valide !" OK
wait_for 20 bash -c "! xdotool search --onlyvisible --class sentello | grep -qx '$box'" \
  || fail "the box did not close"
quit_with_ctrl_q "$win" "$pid"
echo "PASS: a box without a title has an empty title on screen"
