# shellcheck shell=bash
# Sourced by the benches that start the programs themselves: copies of the
# programs laid out as `cmake --install` and the packages lay them out,
#   PREFIX/bin/sentello, PREFIX/bin/sentello-agent,
#   PREFIX/libexec/sentello/sentello-icmp (given cap_net_raw, as the
#   sentello-icmp package's postinst does),
# so that each program finds its helper where an installed one does, at
# ../libexec/sentello/ from its own folder, and nothing else beside it.
# A copy of the build folder's binaries and a `cmake --install` of them are
# the same files; installing would also need the icons and the rest built.

# install_layout BUILD PREFIX PROGRAM...  (PROGRAM: sentello, sentello-agent)
install_layout() {
  local build=$1 prefix=$2 program
  shift 2
  mkdir -p "$prefix/bin" "$prefix/libexec/sentello"
  for program in "$@"; do
    install -m 755 "$build/$program" "$prefix/bin/$program"
  done
  install -m 755 "$build/sentello-icmp" "$prefix/libexec/sentello/sentello-icmp"
  if command -v setcap >/dev/null; then
    setcap cap_net_raw+ep "$prefix/libexec/sentello/sentello-icmp"
  else
    echo "setcap is not installed: the helper has no cap_net_raw of its own" >&2
  fi
  # Readable by another user (the benches' "user" runs), as /usr is.
  local dir=$prefix
  while [[ $dir != / && $dir != /tmp ]]; do chmod go+rx "$dir"; dir=$(dirname "$dir"); done
}

# CPU time in clock ticks of PID and of all its descendants so far: its own
# user and system time, the children it has reaped (cutime and cstime: the
# ping program's processes, one per machine, once waited for), and, counted
# the same way, the descendants still running (sentello-icmp lives as long
# as the program that started it, so its time is in no cutime until then).
# One reading of every process's /proc/PID/stat (the kernel here may lack
# /proc/PID/task/TID/children), taken between checks, when no short-lived
# child is on its way out.
tree_cpu_ticks() {
  # A process gone between the listing and its reading is skipped.
  { cat /proc/[0-9]*/stat 2>/dev/null || true; } | awk -v top="$1" '
    { pid = $1
      # The name in parentheses may hold blanks: utime is the 14th field of
      # the line, so the 12th after the name.
      sub(/^.*\) /, "")
      parent[pid] = $2; ticks[pid] = $12 + $13 + $14 + $15 }
    END { total = 0
          for (p in ticks) {
            q = p
            while (q != top && (q in parent)) q = parent[q]
            if (q == top) total += ticks[p]
          }
          print total }'
}

# Resident memory in KiB of PID's children named sentello-icmp.
helper_rss_kib() {
  local child total=0
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    [[ $(cat "/proc/$child/comm" 2>/dev/null) == sentello-icmp ]] || continue
    total=$((total + $(awk '/^VmRSS:/ { print $2 }' "/proc/$child/status")))
  done
  echo "$total"
}

# The process id of PID's child sentello-icmp, or nothing.
helper_of() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    [[ $(cat "/proc/$child/comm" 2>/dev/null) == sentello-icmp ]] && { echo "$child"; return; }
  done
  return 0
}
