#!/usr/bin/env bash
# The history window of the real program, in a real X server (Xvfb), on a
# store written beforehand (bench_store --keep leaves a year's): the long
# periods chosen on the keyboard, timed from the key to the table settled, as
# a screen reader sees it through the accessibility bus (whose own cost, an
# event for every cell of a table filled anew, is in the figures); beside
# it, sqlite3 reading every row of the same file.
# Usage: bench/history_window_bench.sh BUILD STORE-FOLDER [ROUNDS]
#   (STORE-FOLDER holds sentello.db, e.g. .../days365-every3min/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
store=${2:?folder holding sentello.db}
rounds=${3:-3}
for tool in Xvfb xdotool dbus-launch sqlite3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is not installed" >&2; exit 1; }
[[ -f $store/sentello.db ]] || { echo "no sentello.db in $store" >&2; exit 1; }
# The window reads a store of its own version only; a writer brings an older
# one up to date (bench_store --read does, and times it).
QT_QPA_PLATFORM=offscreen "$build/bench/bench_store" --read "$store" >/dev/null

work=$(mktemp -d /tmp/sentello-bench.XXXXXX)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
# The program's data live beside it: the store, an empty log.
mkdir -m 700 "$work/app" "$work/run" "$work/home"
cp "$build/sentello" "$work/app/"
cp "$store/sentello.db" "$work/app/"
: >"$work/app/ips.log"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home

display=
for n in $(seq 90 140); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -noreset -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    xdpyinfo -display ":$n" >/dev/null 2>&1 && { display=":$n"; break; }
    sleep 0.1
  done
  [[ -n $display ]] && break
done
[[ -n $display ]] || { echo "no X server could be started" >&2; exit 1; }
export DISPLAY=$display
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

size=$(stat -c %s "$work/app/sentello.db")
echo "History window, real program under Xvfb: $(basename "$store") ($((size / 1000000)) MB)"
# French dates and numbers, as the users'.
env -u LC_ALL -u LC_TIME -u LC_NUMERIC LANG=fr_FR.UTF-8 "$work/app/sentello" --history >"$work/app.log" 2>&1 &
pids+=($!)
/usr/bin/python3 "$root/bench/history_window_times.py" "$rounds" || { cat "$work/app.log" >&2; exit 1; }

echo "sqlite3, every row of the same file read (checks, hours, days):"
for run in $(seq "$rounds"); do
  start=$(date +%s%N)
  sqlite3 "file:$work/app/sentello.db?mode=ro" \
    'SELECT sum(length(results)) FROM checks; SELECT sum(length(states)) FROM hours; SELECT sum(length(states)) FROM days;' >/dev/null
  echo "  run $run           $(( ($(date +%s%N) - start) / 1000000 )) ms"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
