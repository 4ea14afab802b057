#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the desktop and icmp components
# are exactly the program, its ICMP sender in the private program folder
# (libexec/sentello), its menu entry, its icons, its AppStream metainfo and
# its manual page, each checked, and the desktop's own validators pass on
# the installed tree; the agent component is the agent, its unit, its
# manual page and its documentation; each component brings its copyright
# file and changelog.
source "$(dirname "$0")/lib/common.sh"
[[ -n "$BUILD_DIR" && -n "$SOURCE_DIR" ]] || fail "no build or source folder given"
need_cmd cmake

prefix="$WORK/prefix"
for component in desktop icmp; do
  cmake --install "$BUILD_DIR" --prefix "$prefix" --component $component >>"$WORK/install.log" \
    || { cat "$WORK/install.log"; fail "cmake --install --component $component failed"; }
done

id=io.github.sentello.Sentello
sizes=(16 22 24 32 48 64 128 256)
expected=(bin/sentello libexec/sentello/sentello-icmp share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/icons/hicolor/scalable/apps/sentello.svg share/man/man1/sentello.1.gz)
for package in sentello sentello-icmp; do
  expected+=(share/doc/$package/copyright share/doc/$package/changelog.gz)
done
for s in "${sizes[@]}"; do expected+=(share/icons/hicolor/${s}x${s}/apps/sentello.png); done

printf '%s\n' "${expected[@]}" | sort >"$WORK/expected.list"
(cd "$prefix" && find . -type f -printf '%P\n') | sort >"$WORK/installed.list" || true
diff "$WORK/expected.list" "$WORK/installed.list" \
  || fail "the installed files differ from the expected list (< expected, > installed)"
echo "installed the ${#expected[@]} expected files and nothing else"

agent_prefix="$WORK/agent-prefix"
cmake --install "$BUILD_DIR" --prefix "$agent_prefix" --component agent >"$WORK/install-agent.log" \
  || { cat "$WORK/install-agent.log"; fail "cmake --install --component agent failed"; }
agent_expected=(bin/sentello-agent lib/systemd/system/sentello-agent@.service share/doc/sentello-agent/README.md
                share/man/man1/sentello-agent.1.gz share/doc/sentello-agent/copyright
                share/doc/sentello-agent/changelog.gz)
for f in sentello-agent.default sentello-rules.yml sentello-rules.test.yml scrape-example.yml; do
  agent_expected+=(share/doc/sentello-agent/examples/$f)
done
printf '%s\n' "${agent_expected[@]}" | sort >"$WORK/agent-expected.list"
(cd "$agent_prefix" && find . -type f -printf '%P\n') | sort >"$WORK/agent-installed.list" || true
diff "$WORK/agent-expected.list" "$WORK/agent-installed.list" \
  || fail "the agent's installed files differ from the expected list (< expected, > installed)"
[[ -x $agent_prefix/bin/sentello-agent ]] || fail "bin/sentello-agent is not executable"
echo "agent component: the ${#agent_expected[@]} expected files"

[[ -x $prefix/bin/sentello ]] || fail "bin/sentello is not executable"
cmp -s "$prefix/bin/sentello" "$SENTELLO_BIN" || fail "bin/sentello is not the built program"
[[ $(stat -c %a "$prefix/share/applications/$id.desktop") == 644 ]] || fail "the menu entry is not mode 644"

# Every PNG is a PNG of its size, with an alpha channel (colour type 6).
for s in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/sentello.png
  od -An -tu1 -v -w1 -N26 "$png" | tr -d ' ' >"$WORK/png-head" || true
  mapfile -t head <"$WORK/png-head"
  [[ "${head[*]:0:8}" == "137 80 78 71 13 10 26 10" ]] || fail "$png is not a PNG"
  width=$(( (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19] ))
  height=$(( (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23] ))
  [[ $width == "$s" && $height == "$s" ]] || fail "$png is ${width}x$height, not ${s}x$s"
  [[ ${head[25]} == 6 ]] || fail "$png has no alpha channel"
done
echo "PNG icons at ${sizes[*]}"

desktop=$prefix/share/applications/$id.desktop
for line in "Name=Sentello" "Icon=sentello" "Exec=sentello" "Categories=Network;Monitor;" \
            "Comment=Surveiller les machines du réseau local par ping" "Type=Application"; do
  grep -qxF "$line" "$desktop" || fail "the menu entry lacks $line"
done
# The launcher's right-click action that opens only the history window.
[[ $(sed -n '/^\[Desktop Action historique\]$/,/^\[/p' "$desktop") == *$'\nName=Historique\nExec=sentello --history'* ]] \
  && grep -qxF "Actions=historique;" "$desktop" || fail "the menu entry lacks its action \"Historique\""
metainfo=$prefix/share/metainfo/$id.metainfo.xml
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo does not launch $id.desktop"
grep -qE '<image type="source" width="647" height="506">https://[^<]*/main-window\.png</image>' "$metainfo" \
  || fail "metainfo does not show the main window screenshot"
[[ $(file -b "$SOURCE_DIR/docs/main-window.png") == "PNG image data, 647 x 506,"* ]] \
  || fail "docs/main-window.png is not the 647 x 506 screenshot the metainfo announces"

skipped=()
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
  echo "desktop-file-validate: the menu entry is valid"
else
  skipped+=("desktop-file-validate is not installed (Debian: desktop-file-utils)")
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the installed tree"
  echo "appstreamcli: the metainfo and the installed tree are valid"
else
  skipped+=("appstreamcli is not installed (Debian: appstream)")
fi
[[ ${#skipped[@]} -eq 0 ]] || skip "the files are right, but not validated: ${skipped[*]}"
echo "PASS"
