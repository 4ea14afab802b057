#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, kill, Ctrl+C) end the
# real program as "Quitter" does: one stop line after the start line, and
# exit status 0; also with the host list editor open over the main window.
# Started outside a shell's job control, the program must find INT and HUP
# at their default action, as a desktop launcher leaves them.
source "$(dirname "$0")/lib/common.sh"
need_cmd iconv
env --default-signal=INT true 2>/dev/null || skip "env has no --default-signal"
start_xvfb

start_line='^\[Démarrage de Sentello le [0-9]{2}/[0-9]{2}/[0-9]{4} à [0-9]{2}:[0-9]{2}:[0-9]{2}\]$'
stop_line='^\[Arrêt du programme le [0-9]{2}/[0-9]{2}/[0-9]{4} à [0-9]{2}:[0-9]{2}:[0-9]{2}\]$'

# Usage: stop_with SIGNAL [editor]
stop_with() {
  local signal=$1 editor=${2:-} folder
  folder="$WORK/$signal${editor:+-editor}"
  local app
  app=$(install_program "$folder")
  printf '192.0.2.1;Routeur\r\n' >"$folder/ips.txt"
  start_program env --default-signal=INT,HUP -- "$app"
  local win
  win=$(wait_window Sentello 30) || fail "$signal: the main window did not appear"
  wait_for 10 test -s "$folder/ips.log" || fail "$signal: no start line"
  if [[ -n $editor ]]; then
    xdotool windowfocus --sync "$win"
    xdotool key ctrl+e
    wait_window "Liste des adresses" 10 >/dev/null || fail "$signal: Ctrl+E did not open the editor"
  fi

  kill -s "$signal" "$pid"
  local status=0
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || fail "$signal${editor:+ (editor open)}: exit status $status; $(cat "$WORK/app.log")"
  lines_of lines text_of_1252 "$folder/ips.log"
  [[ ${#lines[@]} -eq 2 && ${lines[0]} =~ $start_line && ${lines[1]} =~ $stop_line ]] \
    || fail "$signal${editor:+ (editor open)}: ips.log holds: $(printf '%s|' "${lines[@]}")"
  [[ $(tail -c 2 "$folder/ips.log" | od -An -tx1 | tr -d ' ') == 0d0a ]] \
    || fail "$signal: ips.log does not end in CR LF"
  echo "$signal${editor:+ with the editor open}: stop line written, exit status 0"
}

for signal in TERM INT HUP; do
  stop_with "$signal"
done
stop_with TERM editor

# As soon as a window shows, the loading window maybe still there: whether the main window has
# written its start line by then or not, the log stays whole (no line, or a
# start and a stop line) and the exit status is 0.
app=$(install_program "$WORK/loading")
start_program "$app"
# The first window shown (the loading window, or the main window already).
wait_window "(Form3|Sentello)" 30 >/dev/null || fail "no window"
kill -s TERM "$pid"
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || fail "TERM while loading: exit status $status; $(cat "$WORK/app.log")"
lines=()
[[ -e $WORK/loading/ips.log ]] && lines_of lines text_of_1252 "$WORK/loading/ips.log"
[[ ${#lines[@]} -eq 0 || ( ${#lines[@]} -eq 2 && ${lines[0]} =~ $start_line && ${lines[1]} =~ $stop_line ) ]] \
  || fail "TERM while loading: ips.log holds: $(printf '%s|' "${lines[@]}")"
echo "TERM while loading: ${#lines[@]} lines, exit status 0"
echo "PASS"
