#!/usr/bin/env bash
# The Debian packages made by `cpack -G DEB`: sentello (the desktop
# program) and sentello-agent (the agent, its unit, the Prometheus
# examples). Their names, versions and architectures, library dependencies
# read from the binaries (the agent's pulling no Qt Widgets, Gui or X
# library), the files they install into /usr, and no maintainer script
# (they grant no capability and enable no service).
source "$(dirname "$0")/lib/common.sh"
[[ -n "$BUILD_DIR" ]] || fail "no build folder given"
need_cmd cpack dpkg-deb
command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is not installed (Debian: dpkg-dev)"

cpack -G DEB -B "$WORK/pkg" --config "$BUILD_DIR/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1 \
  || { cat "$WORK/cpack.log"; fail "cpack -G DEB failed"; }
arch=$(dpkg --print-architecture)
deb=$WORK/pkg/sentello_1.0_$arch.deb
[[ -f $deb ]] || fail "no $(basename "$deb"); made: $(ls "$WORK/pkg")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == sentello ]] || fail "Package: $(field Package)"
[[ $(field Version) == 1.0 ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == net ]] || fail "Section: $(field Section)"
depends=$(field Depends)
names=" $(sed -E 's/ \([^)]*\)//g; s/,//g' <<<"$depends") "   # " libc6 libqt6core6 ... "
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 iputils-ping qt6-translations-l10n; do
  [[ $names == *" $lib "* ]] || fail "Depends lacks $lib: $depends"
done
echo "Depends: $depends"
[[ $(field Recommends) == xdg-utils ]] || fail "Recommends: $(field Recommends)"

id=io.github.sentello.Sentello
expected=(./usr/bin/sentello ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml
          ./usr/share/icons/hicolor/scalable/apps/sentello.svg)
for s in 16 22 24 32 48 64 128 256; do expected+=(./usr/share/icons/hicolor/${s}x${s}/apps/sentello.png); done
dpkg-deb -c "$deb" >"$WORK/contents"
diff <(printf '%s\n' "${expected[@]}" | sort) <(awk '$1 !~ /^d/ { print $6 }' "$WORK/contents" | sort) \
  || fail "the package's files differ from the expected list (< expected, > packaged)"
awk '$1 !~ /^d/ && $2 != "root/root" { bad = 1; print } END { exit bad }' "$WORK/contents" \
  || fail "files not owned by root"
grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/sentello$' "$WORK/contents" || fail "usr/bin/sentello is not -rwxr-xr-x"
echo "files: ${#expected[@]}, owned by root, the program mode 755"

mkdir "$WORK/control"
dpkg-deb -e "$deb" "$WORK/control"
for script in preinst postinst prerm postrm; do
  [[ ! -e $WORK/control/$script ]] || fail "the package runs a $script script"
done
dpkg-deb -x "$deb" "$WORK/root"
file -b "$WORK/root/usr/bin/sentello" | grep -q ', stripped' || fail "usr/bin/sentello is not stripped"
command -v getcap >/dev/null && [[ -n $(getcap "$WORK/root/usr/bin/sentello") ]] && fail "the program carries a capability"
echo "no maintainer script, no capability, stripped"

# --- the agent's package
agent_deb=$WORK/pkg/sentello-agent_1.0_$arch.deb
[[ -f $agent_deb ]] || fail "no $(basename "$agent_deb"); made: $(ls "$WORK/pkg")"
afield() { dpkg-deb -f "$agent_deb" "$1"; }
[[ $(afield Package) == sentello-agent ]] || fail "Package: $(afield Package)"
[[ $(afield Version) == 1.0 && $(afield Section) == net ]] || fail "Version/Section: $(afield Version) $(afield Section)"
agent_depends=$(afield Depends)
agent_names=" $(sed -E 's/ \([^)]*\)//g; s/,//g' <<<"$agent_depends") "
for lib in libc6 libqt6core6 libqt6network6; do
  [[ $agent_names == *" $lib "* ]] || fail "the agent's Depends lacks $lib: $agent_depends"
done
for word in $agent_names; do
  case $word in
    libqt6widgets6 | libqt6gui6 | libqt6dbus6 | libx* | libxcb* | libgl* | libegl* | libwayland* | sentello)
      fail "the agent's package pulls $word: $agent_depends" ;;
  esac
done
echo "agent Depends: $agent_depends"
expected_agent=(./usr/bin/sentello-agent ./usr/lib/systemd/system/sentello-agent@.service
                ./usr/share/doc/sentello-agent/README.md)
for f in sentello-agent.default sentello-rules.yml sentello-rules.test.yml scrape-example.yml; do
  expected_agent+=(./usr/share/doc/sentello-agent/examples/$f)
done
dpkg-deb -c "$agent_deb" >"$WORK/agent-contents"
diff <(printf '%s\n' "${expected_agent[@]}" | sort) <(awk '$1 !~ /^d/ { print $6 }' "$WORK/agent-contents" | sort) \
  || fail "the agent package's files differ from the expected list (< expected, > packaged)"
grep -q "^ExecStart=sentello-agent " <(dpkg-deb --fsys-tarfile "$agent_deb" | tar -xO ./usr/lib/systemd/system/sentello-agent@.service) \
  || fail "the packaged unit does not run sentello-agent"
mkdir "$WORK/agent-control"
dpkg-deb -e "$agent_deb" "$WORK/agent-control"
for script in preinst postinst prerm postrm; do
  [[ ! -e $WORK/agent-control/$script ]] || fail "the agent package runs a $script script"
done
dpkg-deb -x "$agent_deb" "$WORK/agent-root"
command -v getcap >/dev/null && [[ -n $(getcap "$WORK/agent-root/usr/bin/sentello-agent") ]] && fail "the agent carries a capability"
# Nothing it links reaches the window system, however deep.
ldd "$WORK/agent-root/usr/bin/sentello-agent" >"$WORK/agent-ldd"
grep -Eq 'libQt6(Widgets|Gui|DBus)|libX|libxcb|libGL' "$WORK/agent-ldd" && fail "the agent loads: $(cat "$WORK/agent-ldd")"
echo "agent: files, no maintainer script (no service enabled), no capability, no Widgets/Gui/X"

# apt takes both, their dependencies met by the system's packages (simulated).
apt-get install -s "$deb" "$agent_deb" >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; fail "apt-get cannot install the packages"; }
grep -q "^Inst sentello (1.0 " "$WORK/apt.log" || { cat "$WORK/apt.log"; fail "apt-get would not install sentello 1.0"; }
grep -q "^Inst sentello-agent (1.0 " "$WORK/apt.log" || { cat "$WORK/apt.log"; fail "apt-get would not install sentello-agent 1.0"; }
echo "apt-get install accepts them"
echo "PASS"
