#!/usr/bin/env bash
# The host list editor in the real program, in a real X window: Ctrl+E opens
# it over the main window, an address, Tab, a description and Enter add a
# machine, Esc closes it. ips.txt then holds the new line (Windows-1252,
# CR LF), the main table shows it (read through the accessibility bus), and
# the program still answers: Ctrl+Q ends it with one start and one stop line.
source "$(dirname "$0")/lib/common.sh"
need_cmd dbus-launch iconv
start_xvfb
# "é" is typed below: on the keyboard map before the program reads it.
put_on_keymap eacute

# The accessibility bus lets the test read the rows of the lists on screen.
source "$(dirname "$0")/lib/a11y.sh"
start_a11y
have_atspi=$have_a11y

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
printf '10.0.0.1;Serveur;salle 2\r\n' >"$dir/ips.txt"
cp "$dir/ips.txt" "$WORK/backup.txt"

start_program "$app"
win=$(wait_window Sentello 20) || fail "the main window did not appear"
wait_for 10 test -s "$dir/ips.log" || fail "no start line"

xdotool windowfocus --sync "$win"
xdotool key ctrl+e
editor=$(wait_window "Liste des adresses" 10) || fail "Ctrl+E did not open the editor"
xdotool windowfocus --sync "$editor"

if $have_atspi; then
  expected_editor=$'Adresse IP\\t\\t\\tDescription\n¯¯¯¯¯¯¯¯¯¯\\t\\t\\t¯¯¯¯¯¯¯¯¯¯¯\n10.0.0.1\\t\\t\\tServeur\\t\\t\\tsalle 2'
  wait_cells "Liste des adresses" "$expected_editor" \
    || fail "the editor shows:"$'\n'"$(a11y cells "Liste des adresses")"
fi

# Text1 has the focus when the editor opens.
xdotool type --delay 30 "10.0.0.5"
xdotool key Tab
xdotool type --delay 30 "Imprimante étage"
xdotool key Return
printf '10.0.0.1;Serveur;salle 2\r\n10.0.0.5;Imprimante \xe9tage\r\n' >"$WORK/expected.txt"
wait_for 10 cmp -s "$dir/ips.txt" "$WORK/expected.txt" \
  || fail "ips.txt holds: $(od -c "$dir/ips.txt" | head -5)"

xdotool key Escape
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Liste des adresses\$' >/dev/null 2>&1" \
  || fail "Esc did not close the editor"
kill -0 "$pid" || fail "the program ended"

if $have_atspi; then
  # The cells, row by row: IP, Description, and an empty Statut and Temps.
  expected_table=$'10.0.0.1\nServeur;salle 2\n\n\n10.0.0.5\nImprimante étage\n\n'
  wait_cells Sentello "$expected_table" \
    || fail "the main table shows:"$'\n'"$(a11y cells Sentello)"
else
  echo "NOTE: no accessibility bindings (python3-pyatspi); the table's rows were not read"
fi

# Still answering: Ctrl+Q ends it as usual.
quit_with_ctrl_q "$win" "$pid"

cmp -s "$dir/ips.txt" "$WORK/expected.txt" || fail "ips.txt changed after the editor closed"
cmp -s "$dir/ips_anc.txt" "$WORK/backup.txt" || fail "ips_anc.txt is not the list as it was at start"
lines_of lines text_of_1252 "$dir/ips.log"
[[ ${#lines[@]} -eq 2 ]] || fail "ips.log holds ${#lines[@]} lines: ${lines[*]}"
[[ ${lines[0]} == "[Démarrage de Sentello le "* ]] || fail "bad start line: ${lines[0]}"
[[ ${lines[1]} == "[Arrêt du programme le "* ]] || fail "bad stop line: ${lines[1]}"
echo "PASS: Ctrl+E, add, Enter, Esc; ips.txt and the table hold the new machine"
