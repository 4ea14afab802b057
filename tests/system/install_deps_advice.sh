#!/usr/bin/env bash
# tools/install-deps.sh for a user who is not root: with sudo it installs
# through sudo; without sudo it prints the one apt-get line to run as root
# and stops with an error. dpkg-query, apt-get and sudo are stand-ins that
# find nothing installed and record how they were called.
source "$(dirname "$0")/lib/common.sh"
[[ -n "$SOURCE_DIR" ]] || fail "no source folder given"
chmod 755 "$WORK"
script=$WORK/install-deps.sh
cp "$SOURCE_DIR/tools/install-deps.sh" "$script"
chmod 644 "$script"
runas=()
if [[ $(id -u) -eq 0 ]]; then
  need_cmd setpriv
  runas=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# A PATH of its own: the few commands the script uses, and the stand-ins.
make_path() {
  local bin=$1 with_sudo=$2
  mkdir -p "$bin"
  # Wrappers of our own, never links: chmod on a link changes the file it
  # points to.
  local c
  for c in bash env grep id; do
    printf '#!/bin/sh\nexec %q "$@"\n' "$(command -v "$c")" >"$bin/$c"
  done
  printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
  printf '#!/bin/sh\necho "apt-get $*" >>%q/calls\n' "$bin" >"$bin/apt-get"
  [[ $with_sudo == yes ]] && printf '#!/bin/sh\necho "sudo $1 $2" >>%q/calls\nexec "$@"\n' "$bin" >"$bin/sudo"
  chmod 755 "$bin"/*
  chmod 777 "$bin"
}

# The script's package lists, one package per line: list build|tests|cross
list() { sed -n "/^$1=(/,/^)/{/^ /s/^ *//p}" "$script"; }
list_all() { list build; list tests; list cross; }
lines_of build list build
lines_of every list_all
[[ ${#build[@]} -gt 0 && ${#every[@]} -gt ${#build[@]} ]] || fail "cannot read the package lists"

# Without sudo: one line to run as root, exit status 1, nothing run.
make_path "$WORK/nosudo" no
status=0
"${runas[@]}" env -i PATH="$WORK/nosudo" bash "$script" \
  >"$WORK/out" 2>"$WORK/err" || status=$?
cat "$WORK/err"
[[ $status == 1 ]] || fail "exit status $status, not 1"
[[ ! -e $WORK/nosudo/calls ]] || fail "it ran: $(cat "$WORK/nosudo/calls")"
lines_of advice grep -E '^ *apt-get ' "$WORK/err"
[[ ${#advice[@]} == 1 ]] || fail "${#advice[@]} apt-get lines, not one"
[[ $(echo ${advice[0]}) == "apt-get install --no-install-recommends ${build[*]}" ]] \
  || fail "advice: ${advice[0]}"
grep -q "not root and there is no sudo" "$WORK/err" || fail "no word on why"
echo "without sudo: prints the one line and stops"

# With sudo, --tests --cross: update then install through sudo, every package.
make_path "$WORK/sudo" yes
"${runas[@]}" env -i PATH="$WORK/sudo" bash "$script" --tests --cross \
  >"$WORK/out" 2>&1 || { cat "$WORK/out"; fail "install-deps.sh failed with sudo"; }
mapfile -t calls <"$WORK/sudo/calls"
[[ ${calls[0]} == "sudo apt-get update" && ${calls[1]} == "apt-get update -qq" ]] || fail "calls: ${calls[*]}"
[[ ${calls[2]} == "sudo env DEBIAN_FRONTEND=noninteractive" ]] || fail "calls: ${calls[*]}"
installed=" ${calls[3]} "
for p in "${every[@]}"; do
  [[ $installed == *" $p "* ]] || fail "$p was not installed: ${calls[3]}"
done
echo "with sudo: installs the build, test and cross packages through sudo"
echo "PASS"
