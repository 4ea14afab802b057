#!/usr/bin/env bash
# Where the real program keeps its files: beside itself when it can write
# there; in the user's data folder (~/.local/share/Sentello, made when
# missing) when its folder is closed to the user, open to other users,
# read-only even for root, or one of the system's program folders. A user's
# folder that has no list yet starts from the one beside the program. The
# program runs offscreen; the start line in ips.log shows the folder it chose.
source "$(dirname "$0")/lib/common.sh"
chmod 755 "$WORK"

# Starts the program (after the wrapper words, as for start_program) with
# the given HOME, waits for the start line in the expected folder, and checks
# that the other folder got no new file and no changed one. The wrapper's own
# words must not hold "--".
# Usage: expect_files_in <folder> <other> <home> [wrapper... --] <program>
expect_files_in() {
  local folder=$1 other=$2 home=$3; shift 3
  local wrapper=()
  if [[ $# -gt 1 ]]; then
    while [[ $1 != -- ]]; do wrapper+=("$1"); shift; done
    shift
  fi
  local before=""
  [[ -d $other ]] && before=$(cd "$other" && find . -name 'ips*' -exec sha256sum {} + | sort)
  start_program "${wrapper[@]}" env -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen -- "$@"
  wait_for 30 grep -qa "Sentello le " "$folder/ips.log" 2>/dev/null \
    || { cat "$WORK/app.log"; fail "no start line in $folder/ips.log"; }
  kill "$pid"; wait "$pid" 2>/dev/null || true
  [[ -f $folder/ips.txt ]] || fail "no ips.txt in $folder"
  if [[ -d $other ]]; then
    local after
    after=$(cd "$other" && find . -name 'ips*' -exec sha256sum {} + | sort)
    [[ $after == "$before" ]] || fail "files were written in $other too: $after"
  fi
}

# A copy in a folder of its own that it can write: files beside it.
app=$(install_program "$WORK/portable")
mkdir -p "$WORK/home1"
expect_files_in "$WORK/portable" "$WORK/home1" "$WORK/home1" "$app"
echo "writable program folder: files beside the program"

# A folder the user cannot write: as an unprivileged user when root (root
# ignores permission bits), as oneself otherwise.
# Its list comes along into the user's folder.
app=$(install_program "$WORK/closed")
printf '192.0.2.1;Routeur\r\n192.0.2.2;Serveur \xe9t\xe9\r\n' >"$WORK/closed/ips.txt"
home=$WORK/home2
mkdir -p "$home"
if [[ $(id -u) -eq 0 ]]; then
  chown nobody:nogroup "$home"
  chmod 755 "$WORK/closed"
  runas=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_RUNTIME_DIR="$(nobody_runtime)")
else
  chmod 555 "$WORK/closed"
  cleanup_hooks+=("chmod 755 '$WORK/closed'")
  runas=(env)
fi
expect_files_in "$home/.local/share/Sentello" "$WORK/closed" "$home" "${runas[@]}" -- "$app"
cmp -s "$WORK/closed/ips.txt" "$home/.local/share/Sentello/ips.txt" \
  || fail "the user's folder did not start from the list beside the program"
echo "program folder closed to the user: files in \$HOME/.local/share/Sentello, starting from its list"

# A folder everyone may write (as /tmp is): another user's planted list and a
# link at the backup's name must not reach the user's files.
app=$(install_program "$WORK/shared")
mkdir -p "$WORK/victim" "$WORK/home5"
printf 'PATH=$HOME/bin:$PATH\n' >"$WORK/victim/.profile"
cp "$WORK/victim/.profile" "$WORK/profile.before"
printf 'echo planted;x\r\n' >"$WORK/shared/ips.txt"
ln -s "$WORK/victim/.profile" "$WORK/shared/ips_anc.txt"
chmod 1777 "$WORK/shared"
expect_files_in "$WORK/home5/.local/share/Sentello" "$WORK/shared" "$WORK/home5" "$app"
cmp -s "$WORK/victim/.profile" "$WORK/profile.before" || fail "the planted link was written through"
[[ -L $WORK/shared/ips_anc.txt ]] || fail "the planted link is gone"
[[ ! -s $WORK/home5/.local/share/Sentello/ips.txt ]] || fail "the planted list was copied into the user's folder"
echo "program folder open to everyone: files in \$HOME/.local/share/Sentello, nothing planted there used"

if [[ $(id -u) -ne 0 ]]; then
  skip_part "the read-only mount and the system program folder need root (a private mount namespace)"
  echo "PASS"
  exit 0
fi
need_cmd unshare mount

# Root on a read-only mount: files in root's data folder.
app=$(install_program "$WORK/readonly")
expect_files_in "$WORK/home3/.local/share/Sentello" "$WORK/readonly" "$WORK/home3" \
  unshare -m bash -c 'mount --make-rprivate / && mount --bind -o ro "$1" "$1" && shift && exec "$@"' \
  mount "$WORK/readonly" -- "$app"
echo "read-only program folder, root: files in \$HOME/.local/share/Sentello"

# Root running a program installed in a system program folder, which root
# could write: files in root's data folder all the same.
mkdir -p "$WORK/games"
cp "$SENTELLO_BIN" "$WORK/games/sentello"
expect_files_in "$WORK/home4/.local/share/Sentello" "$WORK/games" "$WORK/home4" \
  unshare -m bash -c 'mount --make-rprivate / && mount --bind "$1" /usr/local/games && shift && exec "$@"' \
  mount "$WORK/games" -- /usr/local/games/sentello
echo "installed in /usr/local/games, root: files in \$HOME/.local/share/Sentello"
echo "PASS"
