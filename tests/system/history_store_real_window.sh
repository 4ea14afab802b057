#!/usr/bin/env bash
# Every check kept in sentello.db, read by a second program: the real window
# checks two machines inside a network namespace of its own (127.0.0.1
# answers; 192.0.2.9 is routed nowhere and never does), the editor's reload
# forgets every state after that check, a second check follows, and
# `sentello --history`,
# started beside the running window on the same folder, shows both machines'
# availability from their first check (ips.log alone cannot: neither ever
# changed state), says that its source is the store, and, once a machine is
# selected, its round trips, read back from the latency export.
source "$(dirname "$0")/lib/common.sh"
need_root "a network namespace"
need_cmd ip sqlite3
start_xvfb
source "$(dirname "$0")/lib/a11y.sh"
start_a11y
$have_a11y || skip "no accessibility bindings (python3-pyatspi): the window's figures cannot be read"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"
new_ns here
ip -n "$here" route add blackhole 192.0.2.0/24

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
printf '127.0.0.1;Boucle\r\n192.0.2.9;Absente\r\n' >"$dir/ips.txt"
checks_kept() { [[ $(sqlite3 "file:$dir/sentello.db?mode=ro" 'SELECT count(*) FROM checks' 2>/dev/null) -ge $1 ]]; }

start_program ip netns exec "$here" -- "$app"
main_pid=$pid
win=$(wait_window Sentello 20) || fail "the main window did not appear: $(cat "$WORK/app.log")"
xdotool windowfocus --sync "$win"
xdotool key ctrl+d
wait_for 60 checks_kept 1 || fail "the first check was not kept in sentello.db"

# The editor closed: the table is loaded again, every state forgotten, and a
# check after that is kept as well.
xdotool windowfocus --sync "$win"
xdotool key ctrl+e
editor=$(wait_window "Liste des adresses" 10) || fail "Ctrl+E did not open the editor"
xdotool windowfocus --sync "$editor"
xdotool key Escape
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Liste des adresses$' >/dev/null 2>&1" \
  || fail "Esc did not close the editor"
# A check after the reload is kept too ("MAJ": the reload leaves
# "Mettre à jour maintenant" off until a check ends).
a11y press Sentello MAJ
wait_for 60 checks_kept 2 || fail "the check after the reload was not kept in sentello.db: $(sqlite3 "file:$dir/sentello.db?mode=ro" 'SELECT time FROM checks' 2>&1)"
start_program env -- "$app" --history
wait_window Historique 30 >/dev/null || fail "the window \"Historique\" did not appear: $(cat "$WORK/app.log")"
# Per row: IP, description, availability, outages, ... (8 cells).
cells() { a11y show Historique | sed -n 's/^cell: //p'; }
availability() { cells | awk -v ip="$1" 'NR % 8 == 1 { row = ($0 == ip) } row && NR % 8 == 3'; }
wait_output 30 "100,0 %" availability 127.0.0.1 \
  || fail "127.0.0.1 is not shown 100,0 % available: $(a11y show Historique)"
wait_output 30 "0,0 %" availability 192.0.2.9 \
  || fail "192.0.2.9 is not shown 0,0 % available: $(a11y show Historique)"
a11y show Historique | grep -qx 'label: Source : sentello.db (chaque vérification)' \
  || fail "the source is not said: $(a11y show Historique)"

# Selecting the machine draws its round trips.
set -- $(a11y where Historique 127.0.0.1)
xdotool mousemove --sync $(($1 + 3)) $(($2 + $4 / 2)) click 1
summary() { a11y show Historique | sed -n 's/^label: 127\.0\.0\.1 — Boucle : //p' | cut -d, -f1-2; }
wait_output 30 "2 vérifications, 0 sans réponse" summary \
  || fail "no round trips shown for 127.0.0.1: $(a11y show Historique)"
a11y press Historique "Exporter l'aller-retour…"
dialog=$(wait_window "Enregistrer l'historique" 20) || fail "the export did not ask where to save"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 20 "$WORK/latence.csv"
xdotool key Return
wait_for 20 test -s "$WORK/latence.csv" || fail "no latency export written"
# The two checks, answered, after the titles.
[[ $(grep -c $'^127\\.0\\.0\\.1;Boucle;.*;vérification;1;1;[0-9]*;[0-9]*;[0-9]*;non\r$' "$WORK/latence.csv") -eq 2 ]] \
  || fail "the export does not hold the two checks: $(cat "$WORK/latence.csv")"
kill -0 "$main_pid" 2>/dev/null || fail "the main window's program ended: $(cat "$WORK/app.log")"
echo "PASS: every check kept, its availability and round trips shown by --history"
