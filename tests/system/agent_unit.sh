#!/usr/bin/env bash
# The agent's systemd unit as built: `systemd-analyze verify` finds nothing
# to say about an instance of it, and `systemd-analyze security` rates its
# exposure at 2.0 or less (the README gives the figure).
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"
need_cmd systemd-analyze
unit=$BUILD_DIR/deploy/sentello-agent@.service
[[ -f $unit ]] || fail "$unit is not built"

# An instance, running the agent of this build.
instance=$WORK/sentello-agent@lan.service
sed "s|^ExecStart=[^ ]*|ExecStart=$AGENT|" "$unit" >"$instance"
grep -q "^ExecStart=$AGENT " "$instance" || fail "no ExecStart in the unit"
(cd "$WORK" && SYSTEMD_LOG_LEVEL=notice systemd-analyze verify "$instance") >"$WORK/verify.log" 2>&1 \
  || { cat "$WORK/verify.log"; fail "systemd-analyze verify failed"; }
[[ ! -s $WORK/verify.log ]] || { cat "$WORK/verify.log"; fail "systemd-analyze verify has remarks"; }
echo "verify: clean"

for setting in DynamicUser=yes StateDirectory=sentello/%i NoNewPrivileges=yes AmbientCapabilities=CAP_NET_RAW \
    CapabilityBoundingSet=CAP_NET_RAW ProtectSystem=strict ProtectHome=yes PrivateTmp=yes PrivateDevices=yes \
    "RestrictAddressFamilies=AF_INET AF_NETLINK AF_UNIX" SystemCallFilter=@system-service Restart=on-failure \
    "EnvironmentFile=-/etc/default/sentello-agent-%i" "ExecReload=/bin/kill -HUP \$MAINPID"; do
  grep -qxF -- "$setting" "$unit" || fail "the unit lacks $setting"
done

(cd "$WORK" && systemd-analyze security --offline=true "$instance") >"$WORK/security.log" 2>&1 \
  || { cat "$WORK/security.log"; fail "systemd-analyze security failed"; }
score=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$WORK/security.log")
[[ -n $score ]] || { cat "$WORK/security.log"; fail "no exposure level"; }
awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || { cat "$WORK/security.log"; fail "exposure $score is above 2.0"; }
echo "PASS: verify clean, exposure $score"
