#!/usr/bin/env bash
# ./run.sh builds the program and its ICMP sender, then, when every check
# would start one ping process per machine (the sender without its right,
# the datagram socket closed to the user), says so once on standard error,
# with the setcap line for the sender it built, before starting the program.
# Run by an ordinary user (nobody, when the test runs as root) in a copy of
# the project whose install-deps.sh, cmake and program are stand-ins; the
# sender is a copy of the built one, the range a file of the test's own.
source "$(dirname "$0")/lib/common.sh"
[[ -n "$BUILD_DIR" && -n "$SOURCE_DIR" ]] || fail "no build or source folder given"
built=$BUILD_DIR/sentello-icmp
[[ -x $built ]] || fail "no $built"
chmod 755 "$WORK"
tree=$WORK/tree
mkdir -p "$tree/tools" "$WORK/bin"
cp "$SOURCE_DIR/run.sh" "$tree/run.sh"
cp "$SOURCE_DIR/tools/check-icmp-rights.sh" "$tree/tools/"
cp "$built" "$WORK/sender"
printf '#!/bin/sh\nexit 0\n' >"$tree/tools/install-deps.sh"
# cmake records its arguments; a build makes the program (which says it
# started, with its arguments) and, when asked for, the sender.
cat >"$WORK/bin/cmake" <<EOF
#!/usr/bin/env bash
echo "cmake \$*" >>$(printf %q "$WORK/calls")
[[ \$1 == --build ]] || exit 0
mkdir -p build
for word; do [[ \$word == sentello-icmp ]] && cp $(printf %q "$WORK/sender") build/sentello-icmp; done
printf '#!/bin/sh\necho "sentello started \$*" >&2\n' >build/sentello
chmod 755 build/sentello
EOF
# sudo would only record that it was called.
printf '#!/bin/sh\necho "sudo $*" >>%q\nexit 1\n' "$WORK/calls" >"$WORK/bin/sudo"
chmod -R a+rwX "$tree" "$WORK/bin"
chmod 755 "$tree/run.sh" "$tree/tools/"*.sh "$WORK/bin/cmake" "$WORK/bin/sudo"
touch "$WORK/calls" && chmod 666 "$WORK/calls"
printf '1\t0\n' >"$WORK/closed"
here=$(cd "$tree" && pwd -P)

user=()
if [[ $(id -u) -eq 0 ]]; then
  need_cmd setpriv
  user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
status=0
"${user[@]}" env PATH="$WORK/bin:$PATH" SENTELLO_PING_GROUP_RANGE="$WORK/closed" \
  "$tree/run.sh" --history >"$WORK/out" 2>"$WORK/err" || status=$?
cat "$WORK/err"
[[ $status == 0 ]] || fail "./run.sh ended with status $status"

grep -qE '^cmake --build build --target( [^ ]+)* sentello( |$)' "$WORK/calls" \
  && grep -qE '^cmake --build build --target( [^ ]+)* sentello-icmp( |$)' "$WORK/calls" \
  || fail "the build does not make both sentello and sentello-icmp: $(cat "$WORK/calls")"
echo "builds sentello and sentello-icmp"

setcap_line="    sudo setcap cap_net_raw+ep $here/build/sentello-icmp"
lines_of setcap_at grep -nxF "$setcap_line" "$WORK/err"
[[ ${#setcap_at[@]} == 1 ]] || fail "not one line \"$setcap_line\" on standard error"
lines_of started_at grep -nxF "sentello started --history" "$WORK/err"
[[ ${#started_at[@]} == 1 ]] || fail "the program was not started once with its arguments"
(( ${setcap_at[0]%%:*} < ${started_at[0]%%:*} )) || fail "the advice came after the program started"
grep -q "^sudo" "$WORK/calls" && fail "it ran sudo: $(grep "^sudo" "$WORK/calls")"
echo "says once, before starting the program, how to give the sender its right"
echo "PASS"
