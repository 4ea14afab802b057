#!/usr/bin/env bash
# `sentello --history` in a real X window: only the "Historique" window
# opens, on the log of the program's data folder, and the folder is left
# byte for byte as it was (no start line, no backup, no check, no new file,
# no user data folder made); the probe's sockets are closed. Its rows are read through the accessibility
# bus: the listed machines first (one the log never names shows "—"), then a
# machine taken off the list; an unreadable line is counted under the table.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/a11y.sh"
need_cmd iconv
start_xvfb
start_a11y

to1252() { iconv -f UTF-8 -t WINDOWS-1252; }
# Names, sizes, times and contents of every file in a folder.
snapshot() { (cd "$1" && find . -printf '%P %y %s %T@ %m\n' | sort && find . -type f -exec sha256sum {} + | sort); }

app=$(install_program "$WORK/programme")
dir=$(dirname "$app")
# Yesterday: always inside the default period, "7 jours".
day=$(date -d yesterday +%d/%m/%Y)
printf '%s\r\n' '10.0.0.1;Serveur de fichiers' '10.0.0.2;Imprimante étage' | to1252 >"$dir/ips.txt"
printf '%s\r\n' \
  "[Démarrage de Sentello le $day à 10:00:00]" \
  "[Démarrage des vérifications le $day à 10:00:00]" \
  "[$day à 10:30:00] IP: 10.0.0.1 (Serveur de fichiers) Change de ok à erreur" \
  "[$day à 11:00:00] IP: 10.0.0.1 (Serveur de fichiers) Change de erreur à ok" \
  "ligne abîmée" \
  "[$day à 11:30:00] IP: 10.0.0.9 (Ancien routeur) Change de ok à erreur" \
  "[Arrêt du programme le $day à 12:00:00]" \
  | to1252 >"$dir/ips.log"
# A moment later, so that a file rewritten with the same bytes shows too.
touch -d '2 minutes ago' "$dir"/*
snapshot "$dir" >"$WORK/before"

mkdir "$WORK/home"
start_program env HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/data" -- "$app" --history
win=$(wait_window Historique 30) || fail "the window \"Historique\" did not appear: $(cat "$WORK/app.log")"

if $have_a11y; then
  cells() { a11y show Historique | sed -n 's/^cell: //p'; }
  # Seven texts a row, then the timeline, which is painted and has none.
  expected=$'10.0.0.1\nServeur de fichiers\n75,0 %\n1\n30 min 00 s\n30 min 00 s\n'"$day 11:00:00"$'\n\n'
  expected+=$'10.0.0.2\nImprimante étage\n—\n0\n0 s\n—\n\n\n'
  expected+=$'10.0.0.9\nAncien routeur\n75,0 %\n1\n30 min 00 s\n30 min 00 s\n'"$day 11:30:00"
  wait_output 30 "$expected" cells || fail "the table shows the cells above, not:"$'\n'"$expected"
  a11y show Historique | grep -x 'label: 1 ligne illisible' >/dev/null \
    || fail "no \"1 ligne illisible\" under the table: $(a11y show Historique)"
else
  echo "NOTE: no accessibility bindings (python3-pyatspi); the rows were not read"
fi

# It sends nothing, so it keeps no ICMP socket (datagram or raw) open. /proc
# may be closed to an ordinary user: then this is said at the end.
sockets_seen=true
[[ -r /proc/$pid/fd ]] || sockets_seen=false
for inode in $(ls -l "/proc/$pid/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p'); do
  ! awk -v inode="$inode" '$10 == inode { found = 1 } END { exit !found }' /proc/net/icmp /proc/net/raw \
    || fail "--history keeps an ICMP socket open"
done

# Still only this window: the main window never came.
! xdotool search --onlyvisible --name '^Sentello$' >/dev/null 2>&1 || fail "the main window opened too"
kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$WORK/app.log")"
snapshot "$dir" >"$WORK/after"
diff "$WORK/before" "$WORK/after" >&2 || fail "--history changed the data folder (above)"
[[ ! -e $WORK/home/data ]] || fail "--history made a user data folder"
# A data folder that others may write is not read: the program folder is
# open to everyone and the user's data folder is a link to such a folder,
# each with a planted log. The program says why, in a box, and ends.
kill "$pid"; wait "$pid" 2>/dev/null || true
chmod 1777 "$dir"
mkdir -m 1777 "$WORK/planted"
cp "$dir/ips.log" "$dir/ips.txt" "$WORK/planted/"
mkdir -p "$WORK/home/.local/share"
ln -s "$WORK/planted" "$WORK/home/.local/share/Sentello"
start_program env -u XDG_DATA_HOME HOME="$WORK/home" -- "$app" --history
box=$(wait_window Historique 30) || fail "no box said why the history was not read: $(cat "$WORK/app.log")"
grep -qxF "Historique illisible : d'autres utilisateurs peuvent écrire dans le dossier $WORK/home/.local/share/Sentello." \
  "$WORK/app.log" || fail "the refusal was not said: $(cat "$WORK/app.log")"
if $have_a11y; then
  a11y show Historique | grep "d'autres utilisateurs peuvent écrire" >/dev/null \
    || fail "the box does not say why: $(a11y show Historique)"
fi
xdotool windowfocus --sync "$box" key Return
wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end after its box"
status=0
wait "$pid" || status=$?
[[ $status -eq 2 ]] || fail "a refused folder: status $status"
chmod 755 "$dir"
echo "a data folder others may write: not read, said in a box, status 2"

$sockets_seen || skip "the window and the folder are right, but its sockets were not listed: /proc is closed to this user"
echo "PASS: --history shows the history of ips.log and writes nothing"
