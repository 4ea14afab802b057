#!/usr/bin/env bash
# The Debian package made by `cpack -G DEB`: its name, version and
# architecture, its description, library dependencies read from the binary,
# the files it installs into /usr, and no maintainer script (it grants no
# capability).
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

# Description in Debian's form: the summary, then the long description, each
# line starting with exactly one blank, paragraphs parted by " .", and the
# summary not said again.
field Description >"$WORK/description"
summary=$(head -n 1 "$WORK/description")
[[ $summary == "watch whether the machines of a local network answer ping" ]] || fail "summary: $summary"
[[ $(wc -l <"$WORK/description") -ge 3 ]] || { cat "$WORK/description"; fail "no long description"; }
tail -n +2 "$WORK/description" | awk -v summary="$summary" '
  NR == 1 && substr($0, 2) == summary { print "the first long line repeats the summary: " $0; bad = 1 }
  !/^ [^ ]/ && $0 != " ." { print "badly started line: [" $0 "]"; bad = 1 }
  $0 == " ." { dots++ }
  END { if (!dots) { print "no paragraph separator \" .\""; bad = 1 }; exit bad }' \
  || { cat "$WORK/description"; fail "Description is not in Debian's form"; }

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

# apt takes it, its dependencies met by the system's packages (simulated).
apt-get install -s "$deb" >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; fail "apt-get cannot install the package"; }
grep -q "^Inst sentello (1.0 " "$WORK/apt.log" || { cat "$WORK/apt.log"; fail "apt-get would not install sentello 1.0"; }
echo "apt-get install accepts it"
echo "PASS"
