#!/usr/bin/env bash
# The real program in a real X window: start, wait for the main window, quit
# with Ctrl+Q, then check the data files beside the program.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

app=$(install_program "$WORK/mon dossier")
dir=$(dirname "$app")
printf '10.0.0.1;Routeur\r\n10.0.0.2;Serveur \xe9t\xe9\r\n' >"$dir/ips.txt"
cp "$dir/ips.txt" "$WORK/expected.txt"

start_program "$app"

wait_window "Chargement de la liste..." 5 >/dev/null || true   # may be gone already
win=$(wait_window Sentello 20) || fail "the main window did not appear"
# The loading window is gone once the main window shows.
wait_for 5 bash -c '! xdotool search --onlyvisible --class sentello 2>/dev/null | grep -qv "^'"$win"'$"' \
  || fail "the loading window is still on screen"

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
