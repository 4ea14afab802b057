#!/usr/bin/env bash
# The command line of the real program: --help and --version answer without
# a display; a missing or unknown option value ends it with an error.
source "$(dirname "$0")/lib/common.sh"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$SENTELLO_BIN" --version) || fail "--version failed"
[[ $version =~ ^Sentello\ [0-9]+\.[0-9]+ ]] || fail "--version printed: $version"

help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$SENTELLO_BIN" --help) || fail "--help failed"
grep -q -- '--metrics-file <fichier>' <<<"$help" || fail "--help does not list --metrics-file: $help"

set +e
QT_QPA_PLATFORM=offscreen "$SENTELLO_BIN" --metrics-file= >"$WORK/out" 2>&1; empty=$?
QT_QPA_PLATFORM=offscreen "$SENTELLO_BIN" --no-such-option >"$WORK/out2" 2>&1; unknown=$?
set -e
[[ $empty -ne 0 ]] || fail "an empty metrics file name was accepted"
grep -q -- "--metrics-file : il manque le nom du fichier" "$WORK/out" || fail "empty name: $(cat "$WORK/out")"
[[ $unknown -ne 0 ]] || fail "an unknown option was accepted"
grep -q -- "no-such-option" "$WORK/out2" || fail "unknown option: $(cat "$WORK/out2")"
echo "PASS: --help, --version, bad options"
