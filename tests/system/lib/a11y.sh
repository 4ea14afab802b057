# Accessibility bus helpers for the black-box tests in a real window: the test
# reads and presses the program's widgets as a screen reader would. Source it
# after common.sh and call start_a11y before starting the program.

A11Y_PY=$(dirname "${BASH_SOURCE[0]}")/a11y.py

# Starts a private session bus (the accessibility bus starts from it on
# demand) and makes Qt publish its widgets there. Sets have_a11y to false,
# with the test going on, when the Python bindings are missing (or when
# SENTELLO_TEST_NO_A11Y is set, to try a test's path without them).
start_a11y() {
  need_cmd dbus-launch
  # With a display, dbus-launch notes the bus under $HOME/.dbus: a home of
  # its own keeps that out of the user's.
  mkdir -m 700 "$WORK/bus-home"
  eval "$(HOME=$WORK/bus-home dbus-launch --sh-syntax)"
  cleanup_hooks=("kill $DBUS_SESSION_BUS_PID" "${cleanup_hooks[@]}")
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  have_a11y=true
  if [[ -n ${SENTELLO_TEST_NO_A11Y:-} ]] || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    have_a11y=false
  fi
}

# a11y show|press|where WINDOW ...: see a11y.py.
a11y() { timeout 60 /usr/bin/python3 "$A11Y_PY" "$@"; }

# Waits until a command prints exactly the expected text; on time-out prints
# what it printed last and fails.
# Usage: wait_output SECONDS EXPECTED COMMAND...
wait_output() {
  local timeout=$1 expected=$2 got=
  shift 2
  local deadline=$((SECONDS + timeout))
  while :; do
    got=$("$@" 2>&1) || true
    [[ $got == "$expected" ]] && return 0
    ((SECONDS < deadline)) || break
    sleep 0.1
  done
  printf '%s\n' "$got"
  return 1
}

# Waits until the cells and list items of the window titled $1 (a11y cells)
# are exactly the lines of $2, empty cells at the end included.
wait_cells() {
  local _
  for _ in $(seq 100); do
    [[ "$(a11y cells "$1"; echo .)" == "$2"$'\n.' ]] && return 0
    sleep 0.1
  done
  return 1
}
