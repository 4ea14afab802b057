#!/usr/bin/env bash
# The Debian packages made by `cpack -G DEB`: sentello (the desktop
# program), sentello-agent (the agent, its unit, the Prometheus examples)
# and sentello-icmp (the small program both use to send). Their names,
# versions and architectures, library dependencies read from the binaries
# (the agent's pulling no Qt Widgets, Gui or X library), their descriptions
# in Debian's form, the files they
# install into /usr, and one maintainer script, sentello-icmp's postinst,
# which gives that program alone cap_net_raw when setcap is there (run here
# on an unpacked copy). No service is enabled. Each carries its copyright
# file and changelog; the two programs a user starts have a manual page
# that lists every option their --help gives and renders without a warning.
# lintian finds no error and no warning but those allowed below.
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
# The files of a package, as `dpkg-deb -x` unpacks them, but restoring a
# folder's exact mode only as root (tar's default): an ordinary user's tar
# does that through /proc/self/fd, which may be closed to that user.
unpack() { mkdir -p "$2" && dpkg-deb --fsys-tarfile "$1" | tar -x -C "$2"; }
[[ $(field Package) == sentello ]] || fail "Package: $(field Package)"
[[ $(field Version) == 1.0 ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == net ]] || fail "Section: $(field Section)"
depends=$(field Depends)
names=" $(sed -E 's/ \([^)]*\)//g; s/,//g' <<<"$depends") "   # " libc6 libqt6core6 ... "
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libc-ares2 iputils-ping qt6-translations-l10n sentello-icmp; do
  [[ $names == *" $lib "* ]] || fail "Depends lacks $lib: $depends"
done
echo "Depends: $depends"
[[ $(field Recommends) == xdg-utils ]] || fail "Recommends: $(field Recommends)"

# Description in Debian's form: the summary, then the long description, each
# line starting with exactly one blank, paragraphs parted by " .", and the
# summary not said again. Usage: check_description DEB SUMMARY
check_description() {
  local text=$WORK/description-$(basename "$1")
  dpkg-deb -f "$1" Description >"$text"
  local summary
  summary=$(head -n 1 "$text")
  [[ $summary == "$2" ]] || fail "$(basename "$1") summary: $summary"
  [[ $(wc -l <"$text") -ge 3 ]] || { cat "$text"; fail "$(basename "$1"): no long description"; }
  tail -n +2 "$text" | awk -v summary="$summary" '
    NR == 1 && substr($0, 2) == summary { print "the first long line repeats the summary: " $0; bad = 1 }
    !/^ [^ ]/ && $0 != " ." { print "badly started line: [" $0 "]"; bad = 1 }
    $0 == " ." { dots++ }
    END { if (!dots) { print "no paragraph separator \" .\""; bad = 1 }; exit bad }' \
    || { cat "$text"; fail "$(basename "$1"): Description is not in Debian's form"; }
}
check_description "$deb" "watch whether the machines of a local network answer ping"

id=io.github.sentello.Sentello
expected=(./usr/bin/sentello ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml
          ./usr/share/icons/hicolor/scalable/apps/sentello.svg ./usr/share/man/man1/sentello.1.gz
          ./usr/share/doc/sentello/copyright ./usr/share/doc/sentello/changelog.gz)
for s in 16 22 24 32 48 64 128 256; do expected+=(./usr/share/icons/hicolor/${s}x${s}/apps/sentello.png); done
dpkg-deb -c "$deb" >"$WORK/contents"
printf '%s\n' "${expected[@]}" | sort >"$WORK/expected.list"
awk '$1 !~ /^d/ { print $6 }' "$WORK/contents" | sort >"$WORK/packaged.list" || true
diff "$WORK/expected.list" "$WORK/packaged.list" \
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
unpack "$deb" "$WORK/root"
file -b "$WORK/root/usr/bin/sentello" | grep -q ', stripped' || fail "usr/bin/sentello is not stripped"
command -v getcap >/dev/null && [[ -n $(getcap "$WORK/root/usr/bin/sentello") ]] && fail "the program carries a capability"
echo "no maintainer script, no capability, stripped"

# --- the ICMP sender's package
icmp_deb=$WORK/pkg/sentello-icmp_1.0_$arch.deb
[[ -f $icmp_deb ]] || fail "no $(basename "$icmp_deb"); made: $(ls "$WORK/pkg")"
ifield() { dpkg-deb -f "$icmp_deb" "$1"; }
[[ $(ifield Package) == sentello-icmp && $(ifield Version) == 1.0 ]] || fail "Package/Version: $(ifield Package) $(ifield Version)"
[[ $(ifield Recommends) == libcap2-bin ]] || fail "sentello-icmp Recommends: $(ifield Recommends)"
check_description "$icmp_deb" "Sentello's ICMP echo sender, the one part that opens a raw socket"
icmp_names=" $(ifield Depends | sed -E 's/ \([^)]*\)//g; s/,//g') "
for word in $icmp_names; do
  case $word in libqt6* | libx* | libxcb*) fail "sentello-icmp pulls $word" ;; esac
done
dpkg-deb -c "$icmp_deb" >"$WORK/icmp-contents"
icmp_expected="./usr/libexec/sentello/sentello-icmp
./usr/share/doc/sentello-icmp/changelog.gz
./usr/share/doc/sentello-icmp/copyright"
[[ $(awk '$1 !~ /^d/ { print $6 }' "$WORK/icmp-contents" | sort) == "$icmp_expected" ]] \
  || fail "sentello-icmp's files: $(cat "$WORK/icmp-contents")"
grep -qE '^-rwxr-xr-x root/root .* \./usr/libexec/sentello/sentello-icmp$' "$WORK/icmp-contents" \
  || fail "sentello-icmp is not -rwxr-xr-x root/root"
mkdir "$WORK/icmp-control"
dpkg-deb -e "$icmp_deb" "$WORK/icmp-control"
for script in preinst prerm postrm; do
  [[ ! -e $WORK/icmp-control/$script ]] || fail "sentello-icmp runs a $script script"
done
[[ -x $WORK/icmp-control/postinst ]] || fail "sentello-icmp has no postinst"
unpack "$icmp_deb" "$WORK/icmp-root"
file -b "$WORK/icmp-root/usr/libexec/sentello/sentello-icmp" | grep -q ', stripped' || fail "sentello-icmp is not stripped"
helper_path=$(sed -n 's/^ *helper="\(.*\)"$/\1/p' "$WORK/icmp-control/postinst")
[[ $helper_path == /usr/libexec/sentello/sentello-icmp ]] || fail "postinst names $helper_path"
if command -v getcap >/dev/null && command -v setcap >/dev/null && [[ $(id -u) -eq 0 ]]; then
  # postinst on the unpacked copy (its path pointed there), as root only.
  sed "s|^ *helper=.*|helper=\"$WORK/icmp-root/usr/libexec/sentello/sentello-icmp\"|" \
    "$WORK/icmp-control/postinst" >"$WORK/postinst"
  sh "$WORK/postinst" configure || fail "postinst failed"
  getcap "$WORK/icmp-root/usr/libexec/sentello/sentello-icmp" | grep -q 'cap_net_raw[=+]ep' \
    || fail "postinst did not give sentello-icmp cap_net_raw"
  echo "postinst gives sentello-icmp cap_net_raw"
fi
echo "sentello-icmp: its program and papers, its postinst, no Qt"

# --- the agent's package
agent_deb=$WORK/pkg/sentello-agent_1.0_$arch.deb
[[ -f $agent_deb ]] || fail "no $(basename "$agent_deb"); made: $(ls "$WORK/pkg")"
afield() { dpkg-deb -f "$agent_deb" "$1"; }
[[ $(afield Package) == sentello-agent ]] || fail "Package: $(afield Package)"
[[ $(afield Version) == 1.0 && $(afield Section) == net ]] || fail "Version/Section: $(afield Version) $(afield Section)"
check_description "$agent_deb" "Sentello's checks as a service, with metrics for Prometheus"
agent_depends=$(afield Depends)
agent_names=" $(sed -E 's/ \([^)]*\)//g; s/,//g' <<<"$agent_depends") "
for lib in libc6 libqt6core6 libqt6network6 libc-ares2 sentello-icmp; do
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
                ./usr/share/doc/sentello-agent/README.md ./usr/share/man/man1/sentello-agent.1.gz
                ./usr/share/doc/sentello-agent/copyright ./usr/share/doc/sentello-agent/changelog.gz)
for f in sentello-agent.default sentello-rules.yml sentello-rules.test.yml scrape-example.yml; do
  expected_agent+=(./usr/share/doc/sentello-agent/examples/$f)
done
dpkg-deb -c "$agent_deb" >"$WORK/agent-contents"
printf '%s\n' "${expected_agent[@]}" | sort >"$WORK/agent-expected.list"
awk '$1 !~ /^d/ { print $6 }' "$WORK/agent-contents" | sort >"$WORK/agent-packaged.list" || true
diff "$WORK/agent-expected.list" "$WORK/agent-packaged.list" \
  || fail "the agent package's files differ from the expected list (< expected, > packaged)"
dpkg-deb --fsys-tarfile "$agent_deb" | tar -xO ./usr/lib/systemd/system/sentello-agent@.service >"$WORK/agent-unit" || true
grep -q "^ExecStart=sentello-agent " "$WORK/agent-unit" \
  || fail "the packaged unit does not run sentello-agent"
mkdir "$WORK/agent-control"
dpkg-deb -e "$agent_deb" "$WORK/agent-control"
for script in preinst postinst prerm postrm; do
  [[ ! -e $WORK/agent-control/$script ]] || fail "the agent package runs a $script script"
done
unpack "$agent_deb" "$WORK/agent-root"
command -v getcap >/dev/null && [[ -n $(getcap "$WORK/agent-root/usr/bin/sentello-agent") ]] && fail "the agent carries a capability"
# Nothing it links reaches the window system, however deep.
ldd "$WORK/agent-root/usr/bin/sentello-agent" >"$WORK/agent-ldd"
grep -Eq 'libQt6(Widgets|Gui|DBus)|libX|libxcb|libGL' "$WORK/agent-ldd" && fail "the agent loads: $(cat "$WORK/agent-ldd")"
echo "agent: files, no maintainer script (no service enabled), no capability, no Widgets/Gui/X"

# --- what Debian wants of every package: copyright, changelog, manual pages
format=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
for package in sentello sentello-icmp sentello-agent; do
  root=$WORK/root
  [[ $package == sentello ]] || root=$WORK/${package#sentello-}-root
  doc=$root/usr/share/doc/$package
  [[ $(head -n 1 "$doc/copyright") == "Format: $format" ]] || fail "$package: copyright is not machine-readable"
  cmp -s "$doc/copyright" "$SOURCE_DIR/cmake/debian/copyright" || fail "$package: not the project's copyright file"
  # gzip -9n: no file name, no time stamp (header bytes 3 to 7, its flags and
  # time, are 0).
  [[ $(od -An -tu1 -j3 -N5 "$doc/changelog.gz" | tr -s ' ') == " 0 0 0 0 0" ]] \
    || fail "$package: changelog.gz keeps a name or a time stamp"
  gzip -dc "$doc/changelog.gz" >"$WORK/changelog-$package"
  if command -v dpkg-parsechangelog >/dev/null; then
    version=$(dpkg-parsechangelog -l "$WORK/changelog-$package" -S Version)
    [[ $version == 1.0 ]] || fail "$package: the changelog's last version is $version, not 1.0"
  fi
done
echo "copyright and changelog in each package"

# Each page renders without a warning, has the sections a reader looks for,
# and names every option of the program's own --help.
need_cmd groff
for program in sentello sentello-agent; do
  root=$WORK/root
  [[ $program == sentello ]] || root=$WORK/agent-root
  page=$root/usr/share/man/man1/$program.1.gz
  [[ $(od -An -tu1 -j3 -N5 "$page" | tr -s ' ') == " 0 0 0 0 0" ]] || fail "$program.1.gz keeps a name or a time stamp"
  gzip -dc "$page" >"$WORK/$program.1"
  groff -k -man -Tutf8 -ww -z "$WORK/$program.1" >"$WORK/groff.log" 2>&1 || true
  [[ ! -s $WORK/groff.log ]] || { cat "$WORK/groff.log"; fail "groff warns about $program.1"; }
  groff -k -man -Tutf8 -P-cbou "$WORK/$program.1" 2>/dev/null | sed 's/\xe2\x80\x90/-/g' >"$WORK/$program.txt"
  for section in NOM SYNOPSIS DESCRIPTION OPTIONS FICHIERS "CODE DE RETOUR"; do
    grep -qx "$section" "$WORK/$program.txt" || fail "$program.1 has no section $section"
  done
  "$BUILD_DIR/$program" --help >"$WORK/$program.help" 2>&1 || fail "$program --help failed"
  lines_of options grep -oE -- '--[a-z][a-z-]+' "$WORK/$program.help"
  [[ ${#options[@]} -ge 3 ]] || fail "$program --help lists no options: $(cat "$WORK/$program.help")"
  for option in "${options[@]}"; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" "$WORK/$program.txt" || fail "$program.1 does not name $option"
  done
  echo "$program.1: renders cleanly, names ${options[*]}"
done

# lintian: no error (E:) and no warning (W:) but those allowed here, each as
# "package:tag" with its reason; none is today. Its information tags (I:)
# do not fail the test: the build's own compiler flags
# (hardening-no-bindnow, hardening-no-fortify-functions,
# binary-has-unneeded-section), French words its English speller takes for
# typos (typo-in-manual-page) and the unit's missing Documentation= key.
allowed=()
if command -v lintian >/dev/null; then
  lintian --no-cfg --fail-on none "$deb" "$icmp_deb" "$agent_deb" >"$WORK/lintian.log" 2>&1 \
    || { cat "$WORK/lintian.log"; fail "lintian could not check the packages"; }
  cat "$WORK/lintian.log"
  lines_of found grep -E '^[EW]: ' "$WORK/lintian.log"
  for line in "${found[@]}"; do
    tag=$(awk '{ print $2 $3 }' <<<"$line")
    [[ " ${allowed[*]} " == *" $tag "* ]] || fail "lintian: $line"
  done
  echo "lintian: no error or warning beyond the ${#allowed[@]} allowed"
else
  lintian_missing="lintian is not installed (Debian: lintian)"
fi

# apt takes both, their dependencies met by the system's packages (simulated).
apt-get install -s "$deb" "$agent_deb" "$icmp_deb" >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; fail "apt-get cannot install the packages"; }
grep -q "^Inst sentello (1.0 " "$WORK/apt.log" || { cat "$WORK/apt.log"; fail "apt-get would not install sentello 1.0"; }
grep -q "^Inst sentello-agent (1.0 " "$WORK/apt.log" || { cat "$WORK/apt.log"; fail "apt-get would not install sentello-agent 1.0"; }
grep -q "^Inst sentello-icmp (1.0 " "$WORK/apt.log" || { cat "$WORK/apt.log"; fail "apt-get would not install sentello-icmp 1.0"; }
echo "apt-get install accepts them"
[[ -z ${lintian_missing:-} ]] || skip "the packages are right, but not checked by lintian: $lintian_missing"
echo "PASS"
