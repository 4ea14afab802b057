#!/usr/bin/env bash
# The real program in a real X window: start, wait for the main window, quit
# with Ctrl+Q, then check the data files beside the program.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

app=$(install_program "$WORK/mon dossier")
dir=$(dirname "$app")
printf '10.0.0.1;Routeur\r\n10.0.0.2;Serveur \xe9t\xe9\r\n' >"$dir/ips.txt"
cp "$dir/ips.txt" "$WORK/expected.txt"

# Every window mapped and unmapped on the screen, in order.
xev -root -event substructure >"$WORK/xev.log" 2>&1 &
cleanup_hooks+=("kill $!")
wait_for 10 test -s "$WORK/xev.log" || true   # xev has selected its events

start_program "$app"

wait_window "Chargement de la liste..." 5 >/dev/null || true   # may be gone already
win=$(wait_window Sentello 20) || fail "the main window did not appear"
# The loading window is gone once the main window shows.
wait_for 20 bash -c '! xdotool search --onlyvisible --class sentello 2>/dev/null | grep -qv "^'"$win"'$"' \
  || fail "the loading window is still on screen"
# ... and not before: at no moment is neither window on screen.
events() { awk '/^(MapNotify|UnmapNotify) event/ { kind = $1; getline; sub(/.*window /, ""); sub(/,.*/, ""); print kind, $0 }' "$WORK/xev.log"; }
main_hex=$(printf '0x%x' "$win")
wait_for 10 bash -c "grep -q 'window $main_hex' '$WORK/xev.log'" || fail "xev saw no map of the main window"
lines_of order events
main_mapped=-1
for i in "${!order[@]}"; do
  [[ ${order[$i]} == "MapNotify $main_hex" ]] && { main_mapped=$i; break; }
done
((main_mapped >= 0)) || fail "the main window was never mapped: ${order[*]}"
for i in "${!order[@]}"; do
  read -r kind window <<<"${order[$i]}"
  if [[ $kind == UnmapNotify && $window != "$main_hex" ]] && ((i < main_mapped)); then
    fail "a window ($window) was unmapped before the main window was mapped: ${order[*]}"
  fi
done

if [[ -n "${SCREENSHOT:-}" ]] && command -v import >/dev/null; then
  sleep 0.5; import -window root -crop 1280x1024+0+0 "$SCREENSHOT"
fi

quit_with_ctrl_q "$win" "$pid"

cmp -s "$dir/ips.txt" "$WORK/expected.txt" || fail "ips.txt changed"
cmp -s "$dir/ips_anc.txt" "$WORK/expected.txt" || fail "ips_anc.txt is not a copy of ips.txt"
lines_of lines text_of_1252 "$dir/ips.log"
[[ ${#lines[@]} -eq 2 ]] || fail "ips.log holds ${#lines[@]} lines: ${lines[*]}"
[[ ${lines[0]} =~ ^\[Démarrage\ de\ Sentello\ le\ [0-9]{2}/[0-9]{2}/[0-9]{4}\ à\ [0-9]{2}:[0-9]{2}:[0-9]{2}\]$ ]] || fail "bad start line: ${lines[0]}"
[[ ${lines[1]} =~ ^\[Arrêt\ du\ programme\ le\ [0-9]{2}/[0-9]{2}/[0-9]{4}\ à\ [0-9]{2}:[0-9]{2}:[0-9]{2}\]$ ]] || fail "bad stop line: ${lines[1]}"
[[ $(tail -c 2 "$dir/ips.log" | od -An -tx1 | tr -d ' ') == 0d0a ]] || fail "ips.log does not end in CR LF"
echo "PASS: start, Ctrl+Q, files"
