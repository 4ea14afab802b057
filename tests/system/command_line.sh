#!/usr/bin/env bash
# The command line of the real program: --help and --version answer without
# a display, beside the toolkit's own options too; a missing option value
# ends it with an error; an unknown option is only warned about, and the
# window program starts as usual.
source "$(dirname "$0")/lib/common.sh"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$SENTELLO_BIN" --version) || fail "--version failed"
[[ $version =~ ^Sentello\ [0-9]+\.[0-9]+ ]] || fail "--version printed: $version"

help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$SENTELLO_BIN" --help) || fail "--help failed"
grep -q -- '--metrics-file <fichier>' <<<"$help" || fail "--help does not list --metrics-file: $help"
# French only: none of the toolkit's English descriptions.
for english in Displays Usage: 'Qt specific'; do
  ! grep -q -- "$english" <<<"$help" || fail "--help speaks English ($english): $help"
done
grep -q -- 'Affiche cette aide.' <<<"$help" || fail "--help does not describe itself: $help"

# The toolkit's options beside them.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$SENTELLO_BIN" -platform offscreen --version 2>&1) \
  || fail "-platform offscreen --version failed: $out"
[[ $out == "$version" ]] || fail "-platform offscreen --version printed: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$SENTELLO_BIN" -reverse -style=Fusion --help 2>&1) \
  || fail "-reverse -style=Fusion --help failed: $out"
[[ $out == "$help" ]] || fail "-reverse -style=Fusion --help printed: $out"
# --version still answers beside an unknown option, which it warns about.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$SENTELLO_BIN" --bogus --version 2>"$WORK/err") \
  || fail "--bogus --version failed: $out $(cat "$WORK/err")"
[[ $out == "$version" ]] || fail "--bogus --version printed: $out"
grep -qx -- 'Option inconnue ignorée : --bogus' "$WORK/err" || fail "no warning: $(cat "$WORK/err")"
# An unknown option is named as typed, a two-dash letter too.
env -u DISPLAY -u WAYLAND_DISPLAY "$SENTELLO_BIN" --x --version >/dev/null 2>"$WORK/err" \
  || fail "--x --version failed: $(cat "$WORK/err")"
grep -qx -- 'Option inconnue ignorée : --x' "$WORK/err" || fail "--x: $(cat "$WORK/err")"

set +e
QT_QPA_PLATFORM=offscreen "$SENTELLO_BIN" --metrics-file= >"$WORK/out" 2>&1; empty=$?
set -e
[[ $empty -ne 0 ]] || fail "an empty metrics file name was accepted"
grep -q -- "--metrics-file : il manque le nom du fichier" "$WORK/out" || fail "empty name: $(cat "$WORK/out")"

# An unknown option: a line on standard error, and the program runs.
app=$(install_program "$WORK/app")
start_program env QT_QPA_PLATFORM=offscreen -- "$app" --no-such-option
wait_for 60 test -s "$WORK/app/ips.log" \
  || fail "the program did not start: $(cat "$WORK/app.log")"
kill -0 "$pid" 2>/dev/null || fail "the program ended: $(cat "$WORK/app.log")"
grep -qx -- 'Option inconnue ignorée : --no-such-option' "$WORK/app.log" \
  || fail "no warning on standard error: $(cat "$WORK/app.log")"
from1252 "$WORK/app/ips.log" | grep -q '^\[Démarrage de Sentello le ' || fail "no start line"
kill "$pid"
wait "$pid" || true
echo "PASS: --help, --version, the toolkit's options, bad and unknown options"
