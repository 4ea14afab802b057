#!/usr/bin/env bash
# Memory and CPU of sentello-agent beside the desktop program on the same
# list, in a network namespace of its own (loopback addresses only, all
# answering): resident memory once idle after the first check, and CPU time
# per check over several checks (SIGUSR1 for the agent, Ctrl+M for the
# window, under Xvfb). Nothing leaves the machine. Needs root, Xvfb and xdotool.
# Both programs run as installed (bin/ and libexec/sentello/sentello-icmp
# with cap_net_raw, see installed_layout.sh), so both send through the same
# helper; their figures count it: its memory beside theirs, its CPU time in
# theirs (see tree_cpu_ticks).
# Usage: bench/agent_bench.sh [build-folder] [machines] [checks]   (defaults: build, 254, 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
machines=${2:-254}
checks=${3:-20}
[[ -x $build/sentello-agent && -x $build/sentello && -x $build/sentello-icmp ]] ||
  { echo "build sentello, sentello-agent and sentello-icmp first" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root for a network namespace of its own" >&2; exit 1; }
for c in Xvfb xdotool xdpyinfo ip ps; do command -v $c >/dev/null || { echo "$c is not installed" >&2; exit 1; }; done

source "$root/bench/installed_layout.sh"
source "$(dirname "$0")/namespace.sh"

list() {
  local i
  for ((i = 1; i <= machines; i++)); do printf '127.0.%d.%d;Machine %d\r\n' $((i / 250)) $((i % 250 + 1)) "$i"; done
}
wait_until() { local n; for n in $(seq 600); do "$@" && return 0; sleep 0.1; done; echo "gave up waiting: $*" >&2; exit 1; }
stamp() { sed -n 's/^sentello_last_check_timestamp_seconds //p' "$1" 2>/dev/null; }
changed() { [[ -n $(stamp "$1") && $(stamp "$1") != "$2" ]]; }
# The program's CPU time with its helper's (and with the ping program's,
# were it to fall back to that): see tree_cpu_ticks. The program's own
# utime and stime alone would leave out the helper, which does the sending
# and receiving for both programs.
cpu_ms() { awk -v t="$(tree_cpu_ticks "$1")" -v hz="$(getconf CLK_TCK)" 'BEGIN { print t * 1000 / hz }'; }
# The process's own share of it (its threads, and children it has reaped).
own_cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13 + $14 + $15) * 1000 / hz }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Runs `checks` checks with the trigger given, after the first; prints
# "<idle RSS KiB> <its helper's idle RSS KiB> <CPU ms per check> <of which
# the process's own>".
measure() {
  local pid=$1 metrics=$2 trigger=$3 before cpu0 own0 rss helper_rss i
  sleep 1   # idle after the first check
  [[ -n $(helper_of "$pid") ]] || { echo "no sentello-icmp beside process $pid: not laid out as installed?" >&2; exit 1; }
  rss=$(rss_kib "$pid")
  helper_rss=$(helper_rss_kib "$pid")
  cpu0=$(cpu_ms "$pid")
  own0=$(own_cpu_ms "$pid")
  for ((i = 0; i < checks; i++)); do
    before=$(stamp "$metrics")
    # A stamp has millisecond steps: two checks within one are told apart by
    # waiting for the next millisecond first.
    sleep 0.01
    $trigger
    wait_until changed "$metrics" "$before"
  done
  sleep 0.2   # the last check's results all handed over
  echo "$rss $helper_rss $(awk -v a="$cpu0" -v b="$(cpu_ms "$pid")" -v n="$checks" 'BEGIN { printf "%.1f", (b - a) / n }')" \
    "$(awk -v a="$own0" -v b="$(own_cpu_ms "$pid")" -v n="$checks" 'BEGIN { printf "%.1f", (b - a) / n }')"
}

echo "load average at the start: $(cut -d" " -f1-3 /proc/loadavg)"
install_layout "$build" "$work/prefix" sentello sentello-agent
bin=$work/prefix/bin

# --- the agent
mkdir "$work/agent"
list >"$work/agent/ips.txt"
ip netns exec "$ns" env LC_ALL=C.UTF-8 "$bin/sentello-agent" --data-dir "$work/agent" \
  --metrics-file "$work/agent.prom" 2>/dev/null &
agent=$!
pids+=("$agent")
wait_until test -s "$work/agent.prom"
agent_trigger() { kill -USR1 "$agent"; }
read -r agent_rss agent_helper_rss agent_cpu agent_own <<<"$(measure "$agent" "$work/agent.prom" agent_trigger)"
kill "$agent"

# --- the window
for n in $(seq 90 140); do [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break; done
Xvfb ":$n" -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=("$!")
export DISPLAY=:$n
wait_until xdpyinfo >/dev/null 2>&1
# The data folder: the program's own (a private folder under /tmp that only
# root may write is no installed one); XDG_DATA_HOME is set all the same,
# so that root's own list is never touched.
list >"$bin/ips.txt"
ip netns exec "$ns" env LC_ALL=C.UTF-8 XDG_DATA_HOME="$work/data" "$bin/sentello" --metrics-file "$work/window.prom" >/dev/null 2>&1 &
window=$!
pids+=("$window")
win_id() { xdotool search --onlyvisible --name '^Sentello$' 2>/dev/null | head -n1; }
has_window() { [[ -n $(win_id) ]]; }
wait_until has_window
win=$(win_id)
xdotool windowfocus --sync "$win" key ctrl+d
wait_until test -s "$work/window.prom"
window_trigger() { xdotool windowfocus --sync "$win" key ctrl+m; }
xserver=${pids[-2]}
xcpu0=$(cpu_ms "$xserver")
read -r window_rss window_helper_rss window_cpu window_own <<<"$(measure "$window" "$work/window.prom" window_trigger)"

xserver_cpu=$(awk -v a="$xcpu0" -v b="$(cpu_ms "$xserver")" -v n="$checks" 'BEGIN { printf "%.1f", (b - a) / n }')

echo "$machines machines, $checks checks each; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
row() { printf '%-20s %12s %12s %14s %12s\n' "$@"; }
row "" "idle RSS" "its helper" "CPU per check" "own, helper"
row "sentello-agent" "$agent_rss KiB" "$agent_helper_rss KiB" "$agent_cpu ms" \
  "$agent_own, $(awk -v a="$agent_cpu" -v b="$agent_own" 'BEGIN { printf "%.1f", a - b }')"
row "sentello (window)" "$window_rss KiB" "$window_helper_rss KiB" "$window_cpu ms" \
  "$window_own, $(awk -v a="$window_cpu" -v b="$window_own" 'BEGIN { printf "%.1f", a - b }')"
row "  Xvfb meanwhile" "" "" "$xserver_cpu ms" ""
echo "(CPU per check: the program with its helper sentello-icmp and any other child, then the"
echo " program's own part and the helper's; Xvfb: the X server's own, drawing the window)"
