#!/usr/bin/env bash
# tools/check-icmp-rights.sh, which ./run.sh runs before starting Sentello:
# when sentello-icmp may not open its raw socket and the ICMP datagram socket
# is closed to every group of the user, it says so once on standard error
# with the commands that mend it (the sender's absolute path in the setcap
# line), and runs none; otherwise it says nothing. The sender is a copy of
# the built one, tried for real. The range comes from a file of the test's
# own (or none that can be read), and, as root, from the kernel inside a
# network namespace of the test.
source "$(dirname "$0")/lib/common.sh"
[[ -n "$BUILD_DIR" && -n "$SOURCE_DIR" ]] || fail "no build or source folder given"
built=$BUILD_DIR/sentello-icmp
[[ -x $built ]] || fail "no $built"
chmod 755 "$WORK"
script=$WORK/check-icmp-rights.sh
cp "$SOURCE_DIR/tools/check-icmp-rights.sh" "$script"
chmod 644 "$script"
mkdir "$WORK/build"
cp "$built" "$WORK/build/sentello-icmp"
here=$(cd "$WORK" && pwd -P)
setcap_line="    sudo setcap cap_net_raw+ep $here/build/sentello-icmp"
sysctl_line='    sudo sysctl -w net.ipv4.ping_group_range="0 2147483647"'

# An ordinary user: nobody when run as root.
user=()
if [[ $(id -u) -eq 0 ]]; then
  need_cmd setpriv
  user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# Writes a range as the kernel shows it. Usage: range_file NAME LOW HIGH
range_file() { printf '%s\t%s\n' "$2" "$3" >"$WORK/$1"; chmod 644 "$WORK/$1"; }

# Runs the script from $WORK on build/sentello-icmp; its output in
# $WORK/out and $WORK/err. Usage: check RANGE_FILE|- COMMAND_PREFIX...
check() {
  local range=$1; shift
  local environment=()
  [[ $range == - ]] || environment=(SENTELLO_PING_GROUP_RANGE="$WORK/$range")
  local status=0
  (cd "$WORK" && "$@" env "${environment[@]}" bash "$script" build/sentello-icmp) \
    >"$WORK/out" 2>"$WORK/err" || status=$?
  [[ $status == 0 ]] || { cat "$WORK/err"; fail "exit status $status"; }
  [[ ! -s $WORK/out ]] || fail "it wrote to standard output: $(cat "$WORK/out")"
}
# Usage: advised WHAT   /   silent WHAT
advised() {
  [[ $(grep -cxF "$setcap_line" "$WORK/err") == 1 ]] \
    || { cat "$WORK/err"; fail "$1: not one line \"$setcap_line\""; }
  [[ $(grep -cxF "$sysctl_line" "$WORK/err") == 1 ]] \
    || { cat "$WORK/err"; fail "$1: not one line \"$sysctl_line\""; }
  echo "advice: $1"
}
silent() {
  [[ ! -s $WORK/err ]] || { cat "$WORK/err"; fail "$1: it said something"; }
  echo "silent: $1"
}

# Debian's closed range, the user's sender without its right.
range_file closed 1 0
check closed "${user[@]}"
advised "range closed, sender without its right"
cat "$WORK/err"

# A range that cannot be read (/proc closed to the user) counts as closed.
check no-such-file "${user[@]}"
advised "range unreadable"
grep -q "cannot be read here" "$WORK/err" || fail "the advice does not say the range could not be read"

# The datagram socket open to the user's own group.
group=$("${user[@]}" id -g)
range_file own "$group" "$group"
check own "${user[@]}"
silent "range holding the user's group $group"

[[ $(id -u) -eq 0 ]] || skip "the sender with its right, supplementary groups and the kernel's own range need root (the rest passed)"

# Root: the sender opens its raw socket.
status=0
"$built" </dev/null >/dev/null 2>&1 || status=$?
[[ $status == 0 ]] || skip "root's sender ends with status $status here (no CAP_NET_RAW?)"
check closed
silent "root"

# A supplementary group inside the range (users, 100), the others outside.
range_file supplementary 100 100
check supplementary setpriv --reuid=nobody --regid=nogroup --groups=100
silent "range holding a supplementary group"

# The sender given cap_net_raw, run by nobody.
need_cmd setcap
setcap cap_net_raw+ep "$WORK/build/sentello-icmp" || skip "setcap fails in $WORK (no file capabilities there)"
check closed "${user[@]}"
silent "sender with cap_net_raw"
setcap -r "$WORK/build/sentello-icmp"

# The kernel's own range in a network namespace of the test: closed when it
# is new, then opened to every group.
need_cmd unshare sysctl
if "${user[@]}" cat /proc/sys/net/ipv4/ping_group_range >/dev/null 2>&1; then
  check - unshare --net "${user[@]}"
  advised "the kernel's range of a new network namespace"
  check - unshare --net sh -c 'sysctl -qw net.ipv4.ping_group_range="0 2147483647" && exec "$@"' sh "${user[@]}"
  silent "the kernel's range opened to every group"
else
  skip_part "nobody may not read /proc/sys here: the kernel's own range is not tried"
fi
echo "PASS"
