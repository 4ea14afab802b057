#!/usr/bin/env bash
# Real checks beside fping, in a network namespace of its own: 127.0.0.0/16
# answers on the loopback, and 198.51.100.0/24 and 127.128.0.0/16 are routed
# to a tun device that no process reads, so those addresses stay silent.
# Nothing leaves the machine. Needs root.
#
# Two ways of measuring (fifth word):
#   window  the program as installed (bin/sentello, its helper in
#           libexec/sentello/ with cap_net_raw, see installed_layout.sh),
#           started afresh for each run in a real X window (Xvfb, the xcb
#           platform, as a user's desktop has it); a run is its first check,
#           timed from the "Démarrer" key (Ctrl+D) to the metrics file it
#           writes when the check is over. Its runs alternate with fping's
#           (fping, sentello, fping, sentello, fping for 2 runs), and each is
#           set beside the fping runs just before and after it, so that both
#           see the same machine. CPU: the program with its helper, and the X
#           server beside them.
#   bench   bench_checkcycle (laid out the same way), which shows its window
#           offscreen in its own process: the overhead per machine, then the
#           real checks with the steady state, a window never shown and the
#           window thread's longest wait; see bench_checkcycle.cpp.
#   bench6  the same over IPv6 (up to 254 addresses): answering ones in
#           2001:db8:a::/64, local to the loopback, silent ones in
#           2001:db8:1::/64 routed to the unread tun, beside fping -6.
# Default: bench for the 254 addresses (the /24 checks and the 1 000
# loopback one), window for any other number.
# With "user" as third word, the programs run as nobody, the helper given
# cap_net_raw, as the package installs it; otherwise as root (the helper
# too, no datagram socket in the namespace). The fourth word is the number
# of addresses (up to 32 000 answering and 64 000 silent; the silent ones
# spread through the list). The sixth is the number of runs of the program
# in window mode (default 2).
# Usage: bench/checkcycle_bench.sh [build-folder] [silent addresses] [root|user] [addresses] [window|bench] [runs]
#        (defaults: build, 200, root, 254, see above, 2)
#   e.g. bench/checkcycle_bench.sh build 32000 user 32768
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
silent=${2:-200}
who=${3:-root}
total=${4:-254}
mode=${5:-}
runs=${6:-2}
[[ -n $mode ]] || { [[ $total == 254 ]] && mode=bench || mode=window; }
[[ $silent =~ ^[0-9]+$ && $total =~ ^[0-9]+$ && $runs =~ ^[1-9][0-9]*$ ]] ||
  { echo "silent addresses, addresses and runs are numbers" >&2; exit 1; }
[[ $who == root || $who == user ]] || { echo "third word: root or user" >&2; exit 1; }
[[ $mode == window || $mode == bench || $mode == bench6 ]] || { echo "fifth word: window, bench or bench6" >&2; exit 1; }
[[ $mode != bench6 ]] || (( total <= 254 )) || { echo "bench6: up to 254 addresses" >&2; exit 1; }
(( total >= 1 && silent <= total && (total <= 254 || (total - silent <= 128 * 250 && silent <= 256 * 250)) )) ||
  { echo "S silent of N addresses: up to 254, or up to 32 000 answering and 64 000 silent" >&2; exit 1; }
[[ -x "$build/sentello-icmp" ]] || { echo "sentello-icmp is not built" >&2; exit 1; }
if [[ $mode == bench* ]]; then
  [[ -x "$build/bench/bench_checkcycle" ]] || { echo "bench_checkcycle is not built: $build/bench/bench_checkcycle" >&2; exit 1; }
else
  [[ -x "$build/sentello" ]] || { echo "sentello is not built" >&2; exit 1; }
  for c in Xvfb xdotool xdpyinfo ps fping; do command -v $c >/dev/null || { echo "$c is not installed" >&2; exit 1; }; done
fi
[[ $(id -u) -eq 0 ]] || { echo "needs root for a network namespace of its own" >&2; exit 1; }
command -v fping >/dev/null || echo "fping is not installed: the real part runs without it" >&2

# The rest runs in a network namespace of its own.
if [[ -z ${SENTELLO_BENCH_NETNS:-} ]]; then
  exec unshare -n env SENTELLO_BENCH_NETNS=1 "$0" "$build" "$silent" "$who" "$total" "$mode" "$runs"
fi
ip link set lo up
ip tuntap add mode tun name silent0
ip link set silent0 up
ip route add 198.51.100.0/24 dev silent0
# Only 127.0.0.0/16 stays local; 127.128.0.0/16 goes to the unread tun,
# which the kernel allows once loopback addresses may be routed.
sysctl -qw net.ipv4.conf.all.route_localnet=1 net.ipv4.conf.lo.route_localnet=1 \
  net.ipv4.conf.silent0.route_localnet=1
ip route del local 127.0.0.0/8 dev lo table local
ip route add local 127.0.0.0/16 dev lo table local
ip route add 127.128.0.0/16 dev silent0
ip -6 route add local 2001:db8:a::/64 dev lo
ip -6 route add 2001:db8:1::/64 dev silent0

source "$root/bench/installed_layout.sh"
dir=$(mktemp -d /tmp/sentello-bench.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
as_user=()
[[ $who == user ]] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)

if [[ $mode == bench* ]]; then
  # The bench where the program would be, its helper where an installed
  # program finds it.
  install_layout "$build" "$dir/prefix"
  install -m 755 "$build/bench/bench_checkcycle" "$dir/prefix/bin/"
  real=--real
  [[ $mode == bench6 ]] && real=--real6
  "${as_user[@]}" env HOME=/tmp "$dir/prefix/bin/bench_checkcycle" "$real" "$silent" "$total"
  exit
fi

# --- window mode
install_layout "$build" "$dir/prefix" sentello
bin=$dir/prefix/bin
# The addresses as bench_checkcycle spreads them: `silent` of `total`
# silent, evenly through the list.
awk -v t="$total" -v s="$silent" 'BEGIN {
  small = t <= 254; a = 0; q = 0
  for (i = 0; i < t; i++) {
    if (int(i * s / t) != int((i + 1) * s / t)) {
      n = q++
      if (small) printf "198.51.100.%d\n", n + 1; else printf "127.128.%d.%d\n", int(n / 250), n % 250 + 1
    } else {
      n = a++
      if (small) printf "127.0.0.%d\n", n + 1; else printf "127.0.%d.%d\n", int(n / 250), n % 250 + 1
    }
  } }' >"$dir/addresses"
# The list beside the program: root keeps its data there (a folder only it
# may write); nobody gets a copy of it in its own data folder.
awk '{ printf "%s;Machine %s\r\n", $1, $1 }' "$dir/addresses" >"$bin/ips.txt"
mkdir -m 700 "$dir/home" "$dir/run" "$dir/out"
[[ $who == user ]] && chown nobody:nogroup "$dir/home" "$dir/run" "$dir/out" "$dir/addresses"
chmod 644 "$dir/addresses"

for n in $(seq 90 140); do [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || break; done
Xvfb ":$n" -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
pids+=("$xserver")
export DISPLAY=:$n
# Waits without a process per turn: `read` on a pipe that never speaks.
mkfifo "$dir/never"
exec {never}<>"$dir/never"
pause() { read -r -t "$1" -u "$never" _ || true; }
wait_until() {   # seconds, then the command
  local limit=$(( ${EPOCHSECONDS} + $1 )); shift
  until "$@"; do (( EPOCHSECONDS < limit )) || { echo "gave up waiting: $*" >&2; exit 1; }; pause 0.05; done
}
wait_until 30 xdpyinfo >/dev/null 2>&1
load() { cut -d' ' -f1 /proc/loadavg; }
ms_since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }
# The process's own CPU time in ticks: its threads and the children it reaped.
own_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$1/stat"; }
ticks_ms() { awk -v t="$1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.0f", t * 1000 / hz }'; }

# fping at its fastest pace on the same addresses; sets fwall and fcpu (ms).
fping_run() {
  local TIMEFORMAT='%3R %3U %3S' t
  t=$( { time "${as_user[@]}" fping -q -r0 -t2000 -i 1 -f "$dir/addresses" >/dev/null 2>&1; } 2>&1 || true)
  read -r fwall fcpu <<<"$(awk '{ printf "%.0f %.0f\n", $1 * 1000, ($2 + $3) * 1000 }' <<<"${t##*$'\n'}")"
}

# The program started afresh, its first check; sets swall (from the key to
# the metrics file), sown (the check's duration as the program gives it in
# that file), scpu (the program's and its helper's CPU during the check, see
# tree_cpu_ticks), shelper (the helper's part of it) and sx (Xvfb's), in ms.
sentello_run() {
  local metrics=$dir/out/sentello.prom pid win cpu0 own0 x0 t0 t1 log=$bin/ips.log
  [[ $who == user ]] && log=$dir/home/data/Sentello/ips.log
  rm -f "$metrics"
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_DATA_HOME="$dir/home/data" \
    XDG_RUNTIME_DIR="$dir/run" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
    "$bin/sentello" --metrics-file "$metrics" >"$dir/out/sentello.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win_id() { xdotool search --onlyvisible --pid "$pid" --name '^Sentello$' 2>/dev/null | head -n1; }
  has_window() { [[ -n $(win_id) ]]; }
  wait_until 120 has_window
  pause 1   # the window idle, its first paint over, the loading window gone
  win=$(win_id)
  [[ -n $(helper_of "$pid") ]] || { echo "no sentello-icmp beside sentello: not laid out as installed?" >&2; exit 1; }
  cpu0=$(tree_cpu_ticks "$pid")
  own0=$(own_ticks "$pid")
  x0=$(tree_cpu_ticks "$xserver")
  t0=$EPOCHREALTIME
  xdotool windowfocus --sync "$win" key ctrl+d
  until [[ -e $metrics ]]; do
    kill -0 "$pid" 2>/dev/null || { echo "sentello ended: $(cat "$dir/out/sentello.log")" >&2; exit 1; }
    # "Démarrer" writes its line to the log at once (Windows-1252).
    if (( ${EPOCHREALTIME%.*} - ${t0%.*} == 5 )) && ! grep -qa 'marrage des v' "$log"; then
      echo "the window did not take Ctrl+D" >&2
      exit 1
    fi
    pause 0.005
  done
  t1=$EPOCHREALTIME
  pause 0.3   # the helper's last replies read and handed over
  swall=$(ms_since "$t0" "$t1")
  sown=$(awk '$1 == "sentello_check_duration_seconds" { printf "%.0f", $2 * 1000 }' "$metrics")
  scpu=$(( $(tree_cpu_ticks "$pid") - cpu0 ))
  shelper=$(ticks_ms $(( scpu - ($(own_ticks "$pid") - own0) )))
  scpu=$(ticks_ms "$scpu")
  sx=$(ticks_ms $(( $(tree_cpu_ticks "$xserver") - x0 )))
  kill -TERM "$pid"
  wait "$pid" || true
}

echo "$total addresses, $silent silent; run as $who; the program as installed, under Xvfb (xcb)"
row() { printf '%-26s %9s %9s %9s %9s %9s %9s %6s\n' "$@"; }
row "" "wall ms" "own ms" "CPU ms" "helper" "Xvfb CPU" "vs fping" "load"
fping_run
row "fping -q -r0 -t2000 -i 1" "$fwall" "" "$fcpu" "" "" "" "$(load)"
ratios=()
for ((r = 1; r <= runs; r++)); do
  sentello_run
  sload=$(load)
  previous=$fwall
  fping_run
  ratio=$(awk -v s="$swall" -v a="$previous" -v b="$fwall" 'BEGIN { printf "%.2fx", s / ((a + b) / 2) }')
  ratios+=("$ratio")
  row "sentello, first check" "$swall" "$sown" "$scpu" "$shelper" "$sx" "$ratio" "$sload"
  row "fping -q -r0 -t2000 -i 1" "$fwall" "" "$fcpu" "" "" "" "$(load)"
done
echo "(\"vs fping\": sentello's wall time over the mean of the fping runs just before and after it;"
echo " \"own\": the check's duration in its metrics file; CPU: sentello with sentello-icmp, then"
echo " sentello-icmp's part alone;"
echo " load: the 1-minute load average at the run's end)"
echo "sentello over fping, run by run: ${ratios[*]}"
