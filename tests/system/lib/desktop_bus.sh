# A session bus of the test's own with a fake desktop on it: the notification
# service and the tray host of tests/tools/fake_desktop. Source it after
# common.sh. Sets DESKTOP_BUS (the bus address), NOTIFICATIONS (the file of
# notifications received) and TRAY (the file of what the tray item shows).

need_cmd dbus-daemon
[[ -n "$BUILD_DIR" && -x "$BUILD_DIR/tests/fake_desktop" ]] || fail "fake_desktop is not built"

# A path socket, so that programs in other network namespaces reach it; no
# service directories, so that nothing is started on demand.
start_desktop_bus() {
  mkdir -p "$WORK/bus"
  cat >"$WORK/bus/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$WORK/bus/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$WORK/bus/bus.conf" --nofork --print-address >"$WORK/bus/address" 2>"$WORK/bus/log" &
  cleanup_hooks=("kill $! 2>/dev/null" "${cleanup_hooks[@]}")
  wait_for 10 test -s "$WORK/bus/address" || fail "dbus-daemon gave no address: $(cat "$WORK/bus/log")"
  DESKTOP_BUS=$(head -n1 "$WORK/bus/address")

  NOTIFICATIONS=$WORK/notifications
  TRAY=$WORK/tray
  : >"$NOTIFICATIONS"
  DBUS_SESSION_BUS_ADDRESS=$DESKTOP_BUS "$BUILD_DIR/tests/fake_desktop" "$NOTIFICATIONS" "$TRAY" \
    >"$WORK/bus/desktop.out" 2>&1 &
  cleanup_hooks=("kill $! 2>/dev/null" "${cleanup_hooks[@]}")
  wait_for 10 grep -qx ready "$WORK/bus/desktop.out" || fail "fake_desktop did not start: $(cat "$WORK/bus/desktop.out")"
}

# Notifications received so far.
notification_count() { grep -c '^--$' "$NOTIFICATIONS" || true; }
# The tray line "tooltip: …" or "red: …" as it stands.
tray_says() { [[ -f "$TRAY" ]] && grep -qxF "$1" "$TRAY"; }
