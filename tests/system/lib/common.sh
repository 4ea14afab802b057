# Shared helpers for the black-box tests. Source it; $1 of the test script is
# the built sentello, $2 the build folder, $3 the source folder.
set -euo pipefail
# The scripts' texts, the files they compare and what xdotool types ("é")
# are UTF-8, whatever locale the tests are run with (LANG may be unset).
export LC_ALL=C.UTF-8

SENTELLO_BIN=${1:?path to sentello}
BUILD_DIR=${2:-}
SOURCE_DIR=${3:-}

skip() { echo "SKIP: $*"; exit 77; }
# One part of a test that cannot run here; the rest goes on and the test
# passes. tools/skip-reasons.sh lists the reason with the whole skips.
skip_part() { echo "SKIP: part: $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
need_root() { [[ $(id -u) -eq 0 ]] || skip "needs root ($*)"; }
need_cmd() { for c in "$@"; do command -v "$c" >/dev/null || skip "$c is not installed"; done; }

WORK=$(mktemp -d /tmp/sentello-test.XXXXXX)
cleanup_hooks=()
on_exit() { for h in "${cleanup_hooks[@]}"; do eval "$h" || true; done; rm -rf "$WORK"; }
trap on_exit EXIT
# Qt's runtime folder, which it would otherwise make in /tmp.
export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A runtime folder for a program run as nobody; prints its path.
nobody_runtime() {
  mkdir -p -m 700 "$WORK/run-nobody"
  chown nobody:nogroup "$WORK/run-nobody"
  echo "$WORK/run-nobody"
}

# Copies the program into a folder of its own: its data files live beside it,
# and so does its ICMP helper, where it looks for it first.
# Usage: install_program [folder]   -> prints the program's path
install_program() {
  local dir=${1:-$WORK/app}
  local helper
  helper=$(dirname "$SENTELLO_BIN")/sentello-icmp
  mkdir -p "$dir"
  cp "$SENTELLO_BIN" "$dir/sentello"
  if [[ -x $helper ]]; then cp "$helper" "$dir/sentello-icmp"; fi
  echo "$dir/sentello"
}

# Starts a private X server; sets DISPLAY once it accepts connections.
start_xvfb() {
  need_cmd Xvfb xdotool xdpyinfo
  local n
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    # -noreset: the server would otherwise start afresh, keyboard map and
    # all, each time its last client leaves (the probe below, xmodmap).
    Xvfb ":$n" -noreset -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    local pid=$!
    # Up to 30 s on a loaded machine; a server that ends (display taken
    # meanwhile) sends us to the next number.
    local tries
    for tries in $(seq 300); do
      kill -0 "$pid" 2>/dev/null || break
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        export DISPLAY=":$n"
        cleanup_hooks+=("kill $pid")
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  fail "no X server could be started"
}

# Puts keysyms (e.g. eacute) that the test will type on the keyboard map of
# the X server, each on a free key code, before the program starts: xdotool
# would otherwise change the map while typing, and a program that has not
# yet seen the change loses the character.
# Usage: put_on_keymap KEYSYM...
put_on_keymap() {
  need_cmd xmodmap
  local keysym code
  for keysym in "$@"; do
    xmodmap -pke | grep -Eq "= .*\b$keysym\b" && continue
    code=$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 && $3 == "=" { free = $2 } END { print free }')
    [[ -n $code ]] || fail "no free key code for $keysym"
    xmodmap -e "keycode $code = $keysym $keysym"
    xmodmap -pke | grep -Eq "^keycode +$code = $keysym\b" || fail "$keysym is not on the keyboard map"
  done
}

# Waits for a visible window with this exact title; prints its id.
wait_window() {
  local title=$1 timeout=${2:-20} id
  for _ in $(seq $((timeout * 10))); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits until a command succeeds.
wait_for() {
  local timeout=$1; shift
  for _ in $(seq $((timeout * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Converts a file's Windows-1252 text to UTF-8 on stdout.
from1252() { iconv -f WINDOWS-1252 -t UTF-8 "$1"; }
# The same without the CRs: the lines as the tests compare them.
text_of_1252() { from1252 "$1" | tr -d '\r'; }

# Reads what a command prints into an array, one element a line, as
# `mapfile -t ARRAY < <(COMMAND)` would (a failing command gives what it
# printed), through a file of $WORK: an ordinary user may be denied /dev/fd
# and /proc/self, which process substitution needs.
# Usage: lines_of ARRAY COMMAND [ARGUMENTS...]
lines_of() {
  local -n lines_of_into=$1; shift
  "$@" >"$WORK/lines_of.out" || true
  mapfile -t lines_of_into <"$WORK/lines_of.out"
}

# Closes the program as a user would, with Ctrl+Q in its main window, and
# waits for it to end. Usage: quit_with_ctrl_q <window id> <pid> [timeout]
quit_with_ctrl_q() {
  xdotool windowfocus --sync "$1"
  xdotool key ctrl+q
  wait_for "${3:-10}" bash -c "! kill -0 $2 2>/dev/null" || fail "Ctrl+Q did not end the program"
}

# Starts the program from / with French regional settings, its output in
# $WORK/app.log; sets pid and kills the program at exit. Words before the
# program run it inside something, e.g. `start_program ip netns exec NS -- "$app"`
# (the `--` ends the wrapper); environment changes go in `env VAR=...`.
start_program() {
  local wrapper=()
  if [[ $# -gt 1 ]]; then
    while [[ $1 != -- ]]; do wrapper+=("$1"); shift; done
    shift
  fi
  (cd / && exec "${wrapper[@]}" env LC_ALL=fr_FR.UTF-8 "$@") >"$WORK/app.log" 2>&1 &
  pid=$!
  cleanup_hooks=("kill $pid 2>/dev/null" "${cleanup_hooks[@]}")
}

# Whether at least N echo requests have reached namespace NS (the script
# provides echo_requests_in). Usage: requests_reach NS N
requests_reach() { [[ $(echo_requests_in "$1") -ge $2 ]]; }

# Presses a key in a window until namespace NS has seen its N-th echo
# request: a key such as Ctrl+M only starts a check once the one before has
# ended. Usage: press_until_requests WINDOW KEY NS N
press_until_requests() {
  local window=$1 key=$2 ns=$3 n=$4
  for _ in $(seq 20); do
    xdotool windowfocus --sync "$window"
    xdotool key "$key"
    wait_for 2 requests_reach "$ns" "$n" && return 0
  done
  fail "$key started no check that reached request $n in $ns"
}
