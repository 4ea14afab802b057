#!/usr/bin/env bash
# The agent's command line: --help, --help-all and --version; every bad option value, a
# missing or bad list and a folder it cannot use end it with status 2, one
# line on standard error, and nothing written in the data folder.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/agent.sh"

version=$("$AGENT" --version) || fail "--version failed"
[[ $version =~ ^sentello-agent\ [0-9]+\.[0-9]+ ]] || fail "--version printed: $version"
help=$("$AGENT" --help) || fail "--help failed"
for option in --data-dir --interval --metrics-file --listen --once; do
  grep -q -- "$option" <<<"$help" || fail "--help does not list $option"
done
# --help-all, which --help lists, answers too (with Qt's own options) and
# starts nothing, whatever else is asked.
status=0
help_all=$("$AGENT" --help-all --data-dir "$WORK/missing") || status=$?
[[ $status == 0 && $help_all == *"--data-dir"* ]] || fail "--help-all: status $status, printed: $help_all"

data=$WORK/data
mkdir "$data"
printf '192.0.2.10;Serveur\r\n' >"$data/ips.txt"
mkdir "$WORK/nolist"
printf '192.0.2.10;Serveur\r\n192.0.2.11\r\n' >"$WORK/badlist.txt"
mkdir "$WORK/badlist" && cp "$WORK/badlist.txt" "$WORK/badlist/ips.txt"
# A FIFO at a file's name would hold the open, or swallow the log's lines.
mkdir "$WORK/fifolist" && mkfifo "$WORK/fifolist/ips.txt"
mkdir "$WORK/fifolog" && cp "$data/ips.txt" "$WORK/fifolog/" && mkfifo "$WORK/fifolog/ips.log"
# Anyone may plant a list in a folder everyone may write, or a link at the log.
mkdir "$WORK/shared" && cp "$data/ips.txt" "$WORK/shared/" && chmod 1777 "$WORK/shared"

# Each case: the words, then a piece of the expected line.
cases=(
  "--interval 0|--interval"
  "--interval 32768|--interval"
  "--interval 2.5|--interval"
  "--interval=|--interval"
  "--listen 127.0.0.1|--listen"
  "--listen 127.0.0.1:70000|--listen"
  "--listen [::1]|--listen"
  "--metrics-file=|--metrics-file"
  "--no-such-option|no-such-option"
  "--interval|interval"
  "stray|stray"
  "--once --listen :9813|--once"
  "--data-dir $WORK/missing|$WORK/missing"
  "--data-dir $WORK/nolist|ips.txt est introuvable"
  "--data-dir $WORK/badlist|ligne 2"
  "--data-dir $WORK/fifolist|ips.txt n'est pas un fichier"
  "--data-dir $WORK/fifolog|ips.log : Erreur d'accès au chemin/fichier (erreur n°75)"
  "--data-dir $WORK/shared|d'autres utilisateurs peuvent écrire dans le dossier $WORK/shared"
  "--once --data-dir $WORK/shared|d'autres utilisateurs peuvent écrire dans le dossier $WORK/shared"
)
for case in "${cases[@]}"; do
  IFS='|' read -r words expected <<<"$case"
  set +e
  # shellcheck disable=SC2086  # the words are split on purpose
  (cd "$data" && timeout 120 env LC_ALL=fr_FR.UTF-8 STATE_DIRECTORY="$data" "$AGENT" $words) >"$WORK/out" 2>"$WORK/err"
  status=$?
  set -e
  [[ $status -eq 2 ]] || fail "'$words' ended with status $status: $(cat "$WORK/err")"
  [[ $(wc -l <"$WORK/err") -eq 1 ]] || fail "'$words' wrote $(wc -l <"$WORK/err") lines: $(cat "$WORK/err")"
  grep -qF -- "$expected" "$WORK/err" || fail "'$words': $(cat "$WORK/err")"
  [[ ! -s $WORK/out ]] || fail "'$words' wrote to standard output: $(cat "$WORK/out")"
  echo "  $words -> $(cat "$WORK/err")"
done
[[ $(ls "$data") == ips.txt ]] || fail "a refused start left files: $(ls "$data")"
[[ ! -e $WORK/nolist/ips.txt && ! -e $WORK/badlist/ips.log ]] || fail "a refused start wrote a file"
cmp -s "$WORK/badlist.txt" "$WORK/badlist/ips.txt" || fail "the bad list was changed"
[[ $(ls "$WORK/shared") == ips.txt ]] || fail "a folder others may write got files: $(ls "$WORK/shared")"

# A folder the agent cannot write (a read-only bind mount stops root too).
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  set +e
  unshare -m bash -c "mount --bind -o ro '$data' '$data' && \
    '$AGENT' --data-dir '$data'" >"$WORK/out" 2>"$WORK/err"
  status=$?
  set -e
  [[ $status -eq 2 ]] || fail "a read-only folder: status $status: $(cat "$WORK/err")"
  [[ $(wc -l <"$WORK/err") -eq 1 ]] && grep -q "impossible d'écrire ips.log" "$WORK/err" \
    || fail "a read-only folder: $(cat "$WORK/err")"
  echo "  read-only folder -> $(cat "$WORK/err")"
else
  skip_part "a read-only folder needs root (a private mount namespace)"
fi
echo "PASS: --help, --version, and status 2 with one line for every refused start"
