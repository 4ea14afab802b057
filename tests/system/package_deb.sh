#!/usr/bin/env bash
# The Debian package made by `cpack -G DEB`: its name, version and
# architecture, library dependencies read from the binary, the files it
# installs into /usr (sentello-icmp in its private folder), and one
# maintainer script, postinst, which gives sentello-icmp alone cap_net_raw
# when setcap is there (run here on an unpacked copy).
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
[[ $(field Recommends) == "xdg-utils, libcap2-bin" ]] || fail "Recommends: $(field Recommends)"

id=io.github.sentello.Sentello
expected=(./usr/bin/sentello ./usr/libexec/sentello/sentello-icmp ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml
          ./usr/share/icons/hicolor/scalable/apps/sentello.svg)
for s in 16 22 24 32 48 64 128 256; do expected+=(./usr/share/icons/hicolor/${s}x${s}/apps/sentello.png); done
dpkg-deb -c "$deb" >"$WORK/contents"
diff <(printf '%s\n' "${expected[@]}" | sort) <(awk '$1 !~ /^d/ { print $6 }' "$WORK/contents" | sort) \
  || fail "the package's files differ from the expected list (< expected, > packaged)"
awk '$1 !~ /^d/ && $2 != "root/root" { bad = 1; print } END { exit bad }' "$WORK/contents" \
  || fail "files not owned by root"
grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/sentello$' "$WORK/contents" || fail "usr/bin/sentello is not -rwxr-xr-x"
grep -qE '^-rwxr-xr-x root/root .* \./usr/libexec/sentello/sentello-icmp$' "$WORK/contents" \
  || fail "sentello-icmp is not -rwxr-xr-x"
echo "files: ${#expected[@]}, owned by root, the program mode 755"

mkdir "$WORK/control"
dpkg-deb -e "$deb" "$WORK/control"
for script in preinst prerm postrm; do
  [[ ! -e $WORK/control/$script ]] || fail "the package runs a $script script"
done
[[ -x $WORK/control/postinst ]] || fail "no postinst"
dpkg-deb -x "$deb" "$WORK/root"
file -b "$WORK/root/usr/bin/sentello" | grep -q ', stripped' || fail "usr/bin/sentello is not stripped"
file -b "$WORK/root/usr/libexec/sentello/sentello-icmp" | grep -q ', stripped' || fail "sentello-icmp is not stripped"
helper_path=$(sed -n 's/^ *helper="\(.*\)"$/\1/p' "$WORK/control/postinst")
[[ $helper_path == /usr/libexec/sentello/sentello-icmp ]] || fail "postinst names $helper_path"
if command -v getcap >/dev/null && command -v setcap >/dev/null; then
  [[ -z $(getcap "$WORK/root/usr/bin/sentello") ]] || fail "the program carries a capability"
  # postinst on the unpacked copy (its path pointed there), as root only.
  if [[ $(id -u) -eq 0 ]]; then
    sed "s|^ *helper=.*|helper=\"$WORK/root/usr/libexec/sentello/sentello-icmp\"|" \
      "$WORK/control/postinst" >"$WORK/postinst"
    sh "$WORK/postinst" configure || fail "postinst failed"
    getcap "$WORK/root/usr/libexec/sentello/sentello-icmp" | grep -q 'cap_net_raw[=+]ep' \
      || fail "postinst did not give sentello-icmp cap_net_raw"
    [[ -z $(getcap "$WORK/root/usr/bin/sentello") ]] || fail "postinst gave the program a capability"
    echo "postinst gives sentello-icmp cap_net_raw"
  fi
fi
echo "one maintainer script, the program without capability, stripped"

# apt takes it, its dependencies met by the system's packages (simulated).
apt-get install -s "$deb" >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; fail "apt-get cannot install the package"; }
grep -q "^Inst sentello (1.0 " "$WORK/apt.log" || { cat "$WORK/apt.log"; fail "apt-get would not install sentello 1.0"; }
echo "apt-get install accepts it"
echo "PASS"
