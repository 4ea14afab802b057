#!/usr/bin/env bash
# "Machines > Importer des machines..." in the real program, in a real X
# window, driven from the keyboard. Three line forms and a /28 typed into
# the box become rows in ips.txt (Windows-1252, CR LF) and in the table, in
# order, after a line the test appends to ips.txt while the window is open.
# A file of 20 000 lines chosen in the real file dialog is shown as a
# preview and imported whole. As root, inside a network namespace where
# three addresses of a /28 answer (on loopback) and the rest are routed to a tun device nobody reads:
# with "Seulement les machines qui répondent" only those three are added,
# and a sweep left mid-way (Esc) writes nothing. No line goes to ips.log.
source "$(dirname "$0")/lib/common.sh"
need_cmd dbus-launch iconv
start_xvfb
put_on_keymap eacute

source "$(dirname "$0")/lib/a11y.sh"
start_a11y
have_atspi=$have_a11y
# Opens the import window from the menu bar: Alt selects "Machines", Down
# opens it on its first entry; the import is the third.
open_import() {
  xdotool windowfocus --sync "$win"
  xdotool key --delay 300 alt Down Down Down Return
  import=$(wait_window "Importer des machines" 10) || fail "the import window did not open"
  xdotool windowfocus --sync "$import"
}
# Types each line into the box, then Return (a typed line feed is no
# Return key).
type_lines() {
  local line
  for line in "$@"; do
    xdotool type --delay 20 "$line"
    xdotool key Return
  done
}
# Leaves the text box (Tab) and presses "Importer", the default button,
# from the first check box; with "check", ticks it first.
press_import() {
  xdotool key Tab Tab
  [[ ${1:-} == check ]] && xdotool key space
  xdotool key Return
}
window_gone() {
  wait_for "${1:-10}" bash -c "! xdotool search --onlyvisible --name '^Importer des machines\$' >/dev/null 2>&1"
}

# Requests routed to the tun: with no reader they count as dropped.
tun_sent() { ip -n "$ns" -s link show silent0 | awk '/TX:/ { getline; print $2 + $4 }'; }
run_in=()
if [[ $(id -u) -eq 0 ]] && command -v ip >/dev/null; then
  ns="sentello-import-$$"
  cleanup_hooks+=("ip netns del $ns")
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  for a in 2 5 9; do ip -n "$ns" addr add "198.51.100.$a/32" dev lo; done
  ip -n "$ns" tuntap add mode tun name silent0
  ip -n "$ns" link set silent0 up
  ip -n "$ns" route add 198.51.100.0/24 dev silent0
  run_in=(ip netns exec "$ns" --)
fi

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
printf '10.0.0.1;Serveur\r\n' >"$dir/ips.txt"
start_program "${run_in[@]}" "$app"
win=$(wait_window Sentello 20) || fail "the main window did not appear"
wait_for 10 test -s "$dir/ips.log" || fail "no start line"
cp "$dir/ips.log" "$WORK/log.before"

open_import
type_lines '10.0.0.2;Caméra' '10.0.0.3,Imprimante' '10.0.0.4' '10.0.0.16/28;Salle'
# Another program appends a line while the window is open: it stays,
# before the imported ones.
printf '10.0.0.9;Ajout\xe9 par un script\r\n' >>"$dir/ips.txt"
press_import
window_gone || fail "Importer did not close the window"
{
  printf '10.0.0.1;Serveur\r\n10.0.0.9;Ajout\xe9 par un script\r\n'
  printf '10.0.0.2;Cam\xe9ra\r\n10.0.0.3;Imprimante\r\n10.0.0.4;\r\n'
  for i in $(seq 17 30); do printf '10.0.0.%d;Salle\r\n' "$i"; done
} >"$WORK/expected.txt"
wait_for 10 cmp -s "$dir/ips.txt" "$WORK/expected.txt" || fail "ips.txt holds: $(od -c "$dir/ips.txt" | head -8)"
if $have_atspi; then
  expected=$'10.0.0.1\nServeur\n\n\n10.0.0.9\nAjouté par un script\n\n\n'
  expected+=$'10.0.0.2\nCaméra\n\n\n10.0.0.3\nImprimante\n\n\n10.0.0.4\n\n\n'
  for i in $(seq 17 30); do expected+=$'\n'"10.0.0.$i"$'\nSalle\n\n'; done
  wait_cells Sentello "$expected" || fail "the table shows: $(a11y cells Sentello | head -20)"
else
  echo "NOTE: no accessibility bindings (python3-pyatspi); the table's rows were not read"
fi

# A file of 20 000 lines through "Fichier..." and the file dialog: the box
# shows its first lines only (laying them all out held the window thread
# over a second), and the whole file is imported.
cp "$dir/ips.txt" "$WORK/before-file.txt"
for i in $(seq 0 19999); do printf '10.50.%d.%d;Poste %d\r\n' $((i / 200)) $((i % 200 + 1)) "$i"; done >"$WORK/grand.csv"
open_import
xdotool key Tab space
dialog=$(wait_window "Fichier .*importer" 10) || fail "the file dialog did not open"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "$WORK/grand.csv"
xdotool key Return
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Fichier .*importer\$' >/dev/null 2>&1" \
  || fail "the file dialog did not close"
xdotool windowfocus --sync "$import"
# Return on "Fichier..." presses the default button, "Importer", which
# waits for the plan of the whole file.
xdotool key Return
window_gone 30 || fail "Importer did not close the window after a large file"
cat "$WORK/before-file.txt" "$WORK/grand.csv" >"$WORK/expected.txt"
wait_for 20 cmp -s "$dir/ips.txt" "$WORK/expected.txt" \
  || fail "after the large file ips.txt has $(wc -l <"$dir/ips.txt") lines, ending: $(tail -c 120 "$dir/ips.txt" | od -c | head -4)"

if [[ ${#run_in[@]} -gt 0 ]]; then
  # A sweep left mid-way: the silent machines hold it for their time-out.
  cp "$dir/ips.txt" "$WORK/before-sweep.txt"
  open_import
  type_lines 198.51.100.0/28
  before=$(tun_sent)
  press_import check
  # Mid-sweep: the silent ones are out and wait 2 s for their time-out.
  export -f tun_sent; export ns
  wait_for 10 bash -c "[[ \$(tun_sent) -gt $before ]]" \
    || fail "no request reached the silent machines"
  xdotool key Escape
  window_gone || fail "Esc did not close the window during the sweep"
  cmp -s "$dir/ips.txt" "$WORK/before-sweep.txt" || fail "a cancelled sweep wrote ips.txt"

  open_import
  type_lines '198.51.100.0/28;Réseau B'
  press_import check
  window_gone 30 || fail "the sweep did not end"
  cp "$WORK/before-sweep.txt" "$WORK/expected.txt"
  for a in 2 5 9; do printf '198.51.100.%d;R\xe9seau B\r\n' "$a"; done >>"$WORK/expected.txt"
  wait_for 10 cmp -s "$dir/ips.txt" "$WORK/expected.txt" || fail "after the sweep ips.txt holds: $(tail -c 200 "$dir/ips.txt" | od -c)"
  swept="; only the answering machines of a swept /28"
else
  swept=
  skip_part "the sweep needs a network namespace (root)"
fi

kill -0 "$pid" || fail "the program ended"
cmp -s "$dir/ips.log" "$WORK/log.before" || fail "the import wrote to ips.log: $(cat -A "$dir/ips.log")"
quit_with_ctrl_q "$win" "$pid"
echo "PASS: three forms and a /28 imported in order after a line appended meanwhile; a file of 20 000 lines through the file dialog$swept"
