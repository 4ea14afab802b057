#!/usr/bin/env bash
# The Log menu of the real program, in a real X window, on a log that holds a
# start line, two changes to "erreur" and one to "ok" (Windows-1252, CR LF),
# in a program folder whose path holds blanks:
# - "Voir" (Ctrl+L) starts the desktop's opener (a stand-in first on PATH)
#   with the log's full path as its one argument;
# - "Analyser" counts and lists the changes in the panel (read through the
#   accessibility bus; the captions' colours read from a screenshot);
# - "Historique..." (keys alone: Alt, Right, Down) opens the history window;
# - "Vider" asks "Êtes-vous sûr ?": No leaves the log as it was, byte for
#   byte, Yes (the default button, Enter) leaves it empty, and a new analysis
#   then finds nothing;
# - Ctrl+Q ends the program, and the emptied log holds only the stop line.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/a11y.sh"
need_cmd iconv
start_xvfb
start_a11y

# Checks whose failure lets the rest of the test go on, reported at the end.
problems=()

to1252() { iconv -f UTF-8 -t WINDOWS-1252; }
size_of() { stat -c %s "$1"; }
ends_in_crlf() { [[ $(tail -c 2 "$1" | od -An -tx1 | tr -d ' \n') == 0d0a ]]; }
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

app=$(install_program "$WORK/dossier du programme")
dir=$(dirname "$app")
log=$dir/ips.log
printf '%s\r\n' \
  '[Démarrage de Sentello le 13/12/2026 à 14:00:05]' \
  '[13/12/2026 à 14:08:32] IP: 192.168.0.12 (Serveur de fichiers) Change de ok à erreur' \
  '[13/12/2026 à 14:11:32] IP: 192.168.0.12 (Serveur de fichiers) Change de erreur à ok' \
  '[13/12/2026 à 14:14:32] IP: 10.0.0.7 (Imprimante étage) Change de ok à erreur' \
  | to1252 >"$log"
cp "$log" "$WORK/prepared.log"

# Stands in for the desktop's opener: keeps its arguments, NUL-separated after
# their number, one file per call (renamed into place once whole).
mkdir "$WORK/bin" "$WORK/calls"
cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
part=\$(mktemp "$WORK/calls/call.XXXXXX.part") || exit 1
printf '%s\0' "\$#" "\$@" >"\$part" && mv "\$part" "\${part%.part}"
EOF
chmod +x "$WORK/bin/xdg-open"
calls() { find "$WORK/calls" -name 'call.*' ! -name '*.part'; }
called() { [[ -n $(calls) ]]; }

start_program env PATH="$WORK/bin:$PATH" -- "$app"
win=$(wait_window Sentello 30) || fail "the main window did not appear"

# The start appends its own line after the lines already there.
prepared_size=$(size_of "$WORK/prepared.log")
started() { (($(size_of "$log") > prepared_size)) && ends_in_crlf "$log"; }
wait_for 20 started || fail "no start line was appended to ips.log"
cmp -s -n "$prepared_size" "$log" "$WORK/prepared.log" || fail "the start changed the lines already in ips.log"
start_line=$(tail -c +$((prepared_size + 1)) "$log" | iconv -f WINDOWS-1252 -t UTF-8; echo .)
start_re=$'^\\[Démarrage de Sentello le [0-9]{2}/[0-9]{2}/[0-9]{4} à [0-9]{2}:[0-9]{2}:[0-9]{2}\\]\r\n\\.$'
[[ $start_line =~ $start_re ]] || fail "bad start line: $start_line"
cp "$log" "$WORK/started.log"

# --- "Voir": Ctrl+L ---------------------------------------------------------
xdotool windowfocus --sync "$win"
xdotool key ctrl+l
wait_for 20 called || fail "Ctrl+L did not start xdg-open"
printf '1\0%s\0' "$log" >"$WORK/expected_call"
cmp -s "$(calls | head -n1)" "$WORK/expected_call" \
  || fail "xdg-open got (count, then arguments): $(tr '\0' '|' <"$(calls | head -n1)")"
[[ $(calls | wc -l) -eq 1 ]] || fail "Ctrl+L started xdg-open $(calls | wc -l) times"
kill -0 "$pid" 2>/dev/null || fail "the program ended after Ctrl+L"

# --- "Analyser" ---------------------------------------------------------------
panel() { a11y show Sentello | sed -n '/^label: ERREURS/,$p'; }

# Waits until the widget with this text, on screen, has a pixel of this
# colour (red or blue, as drawn without smoothing in the strokes of bold text).
# Usage: wait_drawn_in TEXT red|blue SECONDS
wait_drawn_in() {
  local x y w h colour_test deadline=$((SECONDS + $3))
  local place
  place=$(a11y where Sentello "$1") || true
  [[ -n $place ]] || return 1
  read -r x y w h <<<"$place"
  case $2 in
    red) colour_test='r >= 200 && g <= 80 && b <= 80' ;;
    blue) colour_test='b >= 200 && r <= 80 && g <= 80' ;;
  esac
  while :; do
    import -window root -crop "${w}x${h}+${x}+${y}" -depth 8 txt:- 2>/dev/null | awk '
      function hex(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 \
                               + index("0123456789ABCDEF", substr(s, 2, 1)) - 17 }
      match($0, /#[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]/) {
        c = substr($0, RSTART + 1, 6)
        r = hex(substr(c, 1, 2)); g = hex(substr(c, 3, 2)); b = hex(substr(c, 5, 2))
        if ('"$colour_test"') found = 1
      }
      END { exit !found }' && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

if $have_a11y; then
  a11y press Sentello Log Analyser
  expected_panel=$'label: ERREURS (2) :\nlabel: OK (1) :'
  expected_panel+=$'\nlist:\n  item: [13/12/2026 à 14:08:32] IP: 192.168.0.12 (Serveur de fichiers)'
  expected_panel+=$'\n  item: [13/12/2026 à 14:14:32] IP: 10.0.0.7 (Imprimante étage)'
  expected_panel+=$'\nlist:\n  item: [13/12/2026 à 14:11:32] IP: 192.168.0.12 (Serveur de fichiers)'
  expected_panel+=$'\npush button: x'
  wait_output 20 "$expected_panel" panel || fail "\"Analyser\" shows the panel above, not:"$'\n'"$expected_panel"

  if command -v import >/dev/null; then
    wait_drawn_in "ERREURS (2) :" red 5 || problems+=('the caption "ERREURS (2) :" is not drawn in red')
    wait_drawn_in "OK (1) :" blue 5 || problems+=('the caption "OK (1) :" is not drawn in blue')
  else
    echo "NOTE: no ImageMagick import; the captions' colours were not read"
  fi
else
  echo "NOTE: no accessibility bindings (python3-pyatspi); \"Analyser\" and the box's texts were not read"
fi
cmp -s "$log" "$WORK/started.log" || fail "ips.log changed before \"Vider\""

# --- "Vider" ------------------------------------------------------------------
# Opens the question box; prints its window id.
vider() {
  if $have_a11y; then
    a11y press Sentello Log Vider
  else
    # Alt highlights the menu bar, Right moves to "Log", Down opens it.
    xdotool windowfocus --sync "$win"
    xdotool key --delay 300 alt Right Down Down Return
  fi
  wait_window "Vider le log" 20
}

box=$(vider) || fail "\"Vider\" showed no box titled \"Vider le log\""
if $have_a11y; then
  # Qt's own buttons, in French like the rest of the program.
  box_expected=$'label: Êtes-vous sûr ?\npush button: Oui (default)\npush button: Non'
  wait_output 20 "$box_expected" a11y show "Vider le log" \
    || fail "the box shows the above, not:"$'\n'"$box_expected"
  a11y press "Vider le log" Non
else
  xdotool windowfocus --sync "$box"
  xdotool key Escape
fi
wait_for 20 window_gone "Vider le log" || fail "No did not close the box"
cmp -s "$log" "$WORK/started.log" || fail "ips.log changed after \"Vider\" answered No"

box=$(vider) || fail "\"Vider\" showed no box the second time"
# Nothing was written after No, even late.
cmp -s "$log" "$WORK/started.log" || fail "ips.log changed after \"Vider\" answered No"
# Enter presses the default button, Yes.
xdotool windowfocus --sync "$box"
xdotool key Return
wait_for 20 window_gone "Vider le log" || fail "Enter did not close the box"
emptied() { [[ -f $log && $(size_of "$log") -eq 0 ]]; }
wait_for 20 emptied || fail "\"Vider\" answered Yes left $(size_of "$log") bytes in ips.log"

if $have_a11y; then
  a11y press Sentello Log Analyser
  expected_panel=$'label: ERREURS (0) :\nlabel: OK (0) :\nlist:\nlist:\npush button: x'
  wait_output 20 "$expected_panel" panel || fail "\"Analyser\" on the emptied log shows the panel above"
fi
emptied || fail "ips.log is no longer empty before Ctrl+Q"

# --- "Historique..." -----------------------------------------------------------
# Keys alone: Alt highlights the menu bar, Right moves to "Log", Down opens it
# on "Voir"; "Historique..." is its fourth entry, right after "Analyser". The
# window stays open for Ctrl+Q, which ends its reading with the program.
xdotool windowfocus --sync "$win"
xdotool key --delay 300 alt Right Down Down Down Down Return
wait_window Historique 20 >/dev/null || fail "\"Log > Historique...\" showed no window titled \"Historique\""
if $have_a11y; then
  # Its reading done: the line under the table names the source.
  source_said() { a11y show Historique | grep '^label: Source : ips\.log' >/dev/null; }
  wait_for 30 source_said || fail "the history window says no source: $(a11y show Historique)"
fi
emptied || fail "opening the history wrote to ips.log"

# --- Ctrl+Q -------------------------------------------------------------------
day_before=$(date +%d/%m/%Y)
quit_with_ctrl_q "$win" "$pid" 20
day_after=$(date +%d/%m/%Y)

content=$(iconv -f WINDOWS-1252 -t UTF-8 "$log"; echo .)
stop_re=$'^\\[Arrêt du programme le ([0-9]{2}/[0-9]{2}/[0-9]{4}) à [0-9]{2}:[0-9]{2}:[0-9]{2}\\]\r\n\\.$'
[[ $content =~ $stop_re ]] || fail "ips.log should hold only the stop line; it holds: $(od -c "$log" | head -5)"
[[ ${BASH_REMATCH[1]} == "$day_before" || ${BASH_REMATCH[1]} == "$day_after" ]] \
  || fail "the stop line's date ${BASH_REMATCH[1]} is not today's"

if ((${#problems[@]})); then
  fail "$(printf '%s; ' "${problems[@]}")"
fi
if $have_a11y; then
  echo "PASS: Voir, Analyser, Historique..., Vider (No, then Yes), Analyser again and Ctrl+Q on ips.log"
else
  echo "PASS: Voir, Vider (No, then Yes) and Ctrl+Q on ips.log"
fi
