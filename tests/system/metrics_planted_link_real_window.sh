#!/usr/bin/env bash
# The real program with --metrics-file naming a symbolic link that points at
# a file of the user's (as another user could plant one in /tmp): after a
# check the name holds the metrics as a file of its own, and the file the
# link pointed at is untouched.
source "$(dirname "$0")/lib/common.sh"
need_root "network namespaces"
source "$SOURCE_DIR/tests/tools/probe_netns.sh"
start_xvfb
new_ns here

app=$(install_program "$WORK/app")
dir=$(dirname "$app")
printf '127.0.0.1;Boucle locale\r\n' >"$dir/ips.txt"
mkdir -p "$WORK/home" "$WORK/public"
printf 'PATH=$HOME/bin:$PATH\n' >"$WORK/home/.bashrc"
cp "$WORK/home/.bashrc" "$WORK/bashrc.before"
metrics=$WORK/public/lan.prom
ln -s "$WORK/home/.bashrc" "$metrics"

start_program ip netns exec "$here" env DBUS_SESSION_BUS_ADDRESS=disabled: -- \
  "$app" --metrics-file "$metrics"
win=$(wait_window Sentello 20) || fail "the main window did not appear: $(cat "$WORK/app.log")"
press_until_requests "$win" ctrl+d "$here" 1
wait_for 20 grep -q '^sentello_machines 1$' "$metrics" 2>/dev/null || fail "no metrics after the check"
quit_with_ctrl_q "$win" "$pid"

[[ -f $metrics && ! -L $metrics ]] || fail "$metrics is still a link"
cmp -s "$WORK/home/.bashrc" "$WORK/bashrc.before" || fail "the file the link pointed at was written"
[[ -z $(find "$WORK/public" "$WORK/home" -name '.*.prom.*' -o -name '.bashrc.*') ]] || fail "a temporary file was left"
echo "PASS: the link at the metrics file's name was replaced, its target untouched"
