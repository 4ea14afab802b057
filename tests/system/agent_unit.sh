#!/usr/bin/env bash
# The agent's systemd unit: `systemd-analyze verify` finds nothing
# to say about an instance of it, and `systemd-analyze security` rates its
# exposure at 2.0 or less (the README gives the figure).
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd systemd-analyze
[[ -n "$SOURCE_DIR" ]] || fail "no source folder given"
unit=$SOURCE_DIR/deploy/systemd/sentello-agent@.service

# An instance, running the agent of this build.
instance=$WORK/sentello-agent@lan.service
sed "s|^ExecStart=sentello-agent |ExecStart=$AGENT |" "$unit" >"$instance"
grep -q "^ExecStart=$AGENT " "$instance" || fail "no ExecStart in the unit"
unchecked=
if [[ -r /proc/self/fd ]]; then
  (cd "$WORK" && SYSTEMD_LOG_LEVEL=notice systemd-analyze verify "$instance") >"$WORK/verify.log" 2>&1 \
    || { cat "$WORK/verify.log"; fail "systemd-analyze verify failed"; }
  [[ ! -s $WORK/verify.log ]] || { cat "$WORK/verify.log"; fail "systemd-analyze verify has remarks"; }
  echo "verify: clean"
else
  # /proc is closed to this user: verify asks through /proc/self/fd whether
  # each command may be run, is refused, and says so. Nothing else may be said.
  (cd "$WORK" && SYSTEMD_LOG_LEVEL=notice systemd-analyze verify "$instance") >"$WORK/verify.log" 2>&1 || true
  grep -v ': Command .* is not executable: Permission denied$' "$WORK/verify.log" >"$WORK/verify.rest" || true
  [[ ! -s $WORK/verify.rest ]] || { cat "$WORK/verify.log"; fail "systemd-analyze verify has remarks"; }
  unchecked="systemd-analyze verify could not check that the unit's commands may be run: /proc is closed to this user"
  echo "verify: clean but for the commands, unchecked"
fi

for setting in DynamicUser=yes StateDirectory=sentello/%i NoNewPrivileges=yes AmbientCapabilities=CAP_NET_RAW \
    CapabilityBoundingSet=CAP_NET_RAW ProtectSystem=strict ProtectHome=yes PrivateTmp=yes PrivateDevices=yes \
    "RestrictAddressFamilies=AF_INET AF_NETLINK AF_UNIX" SystemCallFilter=@system-service Restart=on-failure \
    "EnvironmentFile=-/etc/default/sentello-agent-%i" "ExecReload=/bin/kill -HUP \$MAINPID"; do
  grep -qxF -- "$setting" "$unit" || fail "the unit lacks $setting"
done

# The system calls the unit lets through, from its SystemCallFilter= lines in
# order (an allow list, "~" lines taking away): those of the agent's
# privileged step must be there, or the agent would abort at start.
declare -A expanded=()
expand() {   # prints the calls of a group or a call, groups expanded
  local item=$1 line
  [[ $item == @* ]] || { echo "$item"; return; }
  [[ -n ${expanded[$item]:-} ]] && return
  expanded[$item]=1
  local listing
  listing=$(systemd-analyze syscall-filter "$item") || fail "systemd-analyze syscall-filter $item failed"
  while read -r line; do
    [[ -z $line || $line == \#* || $line == "$item" ]] && continue
    expand "$line"
  done <<<"$listing"
}
declare -A allowed=()
sed -n 's/^SystemCallFilter=//p' "$unit" >"$WORK/filter-lines"
while read -r value; do
  deny=false
  [[ $value == ~* ]] && { deny=true; value=${value#\~}; }
  for item in $value; do
    expanded=()
    expand "$item" >"$WORK/calls"
    while read -r call; do
      if $deny; then unset "allowed[$call]"; else allowed[$call]=1; fi
    done <"$WORK/calls"
  done
done <"$WORK/filter-lines"
[[ ${#allowed[@]} -gt 100 ]] || fail "the filter lets through only ${#allowed[@]} calls"
for call in capset capget prctl socket setsockopt sendto recvmsg ppoll exit_group; do
  [[ -n ${allowed[$call]:-} ]] || fail "SystemCallFilter= stops $call"
done
for call in setuid reboot init_module setrlimit; do
  [[ -z ${allowed[$call]:-} ]] || fail "SystemCallFilter= lets $call through"
done
echo "system calls: ${#allowed[@]} let through, capset among them"

(cd "$WORK" && systemd-analyze security --offline=true "$instance") >"$WORK/security.log" 2>&1 \
  || { cat "$WORK/security.log"; fail "systemd-analyze security failed"; }
score=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$WORK/security.log")
[[ -n $score ]] || { cat "$WORK/security.log"; fail "no exposure level"; }
awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || { cat "$WORK/security.log"; fail "exposure $score is above 2.0"; }
[[ -z $unchecked ]] || skip "exposure $score and the rest as it should be, but $unchecked"
echo "PASS: verify clean, exposure $score"
