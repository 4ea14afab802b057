#!/usr/bin/env bash
# Without a session bus the program starts none: no dbus-launch or
# dbus-daemon outlives it (the bus library would otherwise launch one through
# the X display), and it runs and ends as usual, with nothing on standard
# error about a bus.
source "$(dirname "$0")/lib/common.sh"
# Without dbus-launch no bus could be launched: the test would prove nothing.
need_cmd dbus-launch
start_xvfb

# Every process started on the program's behalf, daemons included, inherits
# this mark; a home of its own keeps dbus-launch's files out of the user's.
mark="SENTELLO_TEST_MARK=$WORK"
mkdir -m 700 "$WORK/home"
marked() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    grep -qsxzF -- "$mark" "$environ" && echo "${environ//[^0-9]/}"
  done
  return 0
}
# /proc may be closed to an ordinary user: no process could be found then,
# and the test says so at its end rather than pass on an empty list.
listed=true
[[ -r /proc/self/environ ]] || listed=false
cleanup_hooks+=('for p in $(marked); do kill "$p"; done')

app=$(install_program "$WORK/app")
printf '192.0.2.1;Routeur\r\n' >"$WORK/app/ips.txt"
start_program env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS \
  HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" "$mark" -- "$app"
win=$(wait_window Sentello 30) || fail "the main window did not appear"
wait_for 10 test -s "$WORK/app/ips.log" || fail "no start line"
# Still the program's only process while it runs.
others=$(marked | grep -vx "$pid" || true)
[[ -z $others ]] || fail "it started: $(for p in $others; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
quit_with_ctrl_q "$win" "$pid"

left=$(marked)
[[ -z $left ]] || fail "left running: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
[[ ! -e $WORK/home/.dbus ]] || fail "a session bus was launched: $(find "$WORK/home/.dbus")"
! grep -i 'dbus' "$WORK/app.log" || fail "standard error speaks of the bus"
$listed || skip "no bus files and no word of a bus, but its processes were not listed: /proc is closed to this user"
echo "PASS: no session bus, none started"
