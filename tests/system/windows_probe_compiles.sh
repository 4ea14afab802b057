#!/usr/bin/env bash
# No Windows build can be made here (there is no Qt for Windows), but its
# files must stay correct. Every file a Windows build of the icmp, icmp/wire,
# core and resolve libraries compiles, as the build's own rule picks them
# (cmake/platform_sources.cmake), goes through the mingw-w64 cross compiler
# with warnings as errors: the Qt-free ones (icmp/wire, the Windows echo)
# with no Qt on the include path, linked into a small program against the
# Windows ICMP and sockets libraries whose imports are checked; the Qt ones,
# and the two programs' main, for syntax against the installed Qt headers.
source "$(dirname "$0")/lib/common.sh"
CXX=x86_64-w64-mingw32-g++
command -v "$CXX" >/dev/null || skip "$CXX is not installed (tools/install-deps.sh --tests --cross installs it)"
[[ -n "$SOURCE_DIR" ]] || fail "no source folder given"
need_cmd cmake
flags=(-std=c++20 -Wall -Wextra -Werror -I"$SOURCE_DIR")

# The files of a platform, one a line, by the build's rule.
list_sources() {
  cmake -DSENTELLO_PLATFORM="$1" -DFOLDERS="icmp;icmp/wire;core;resolve" -DOUT="$WORK/$1.txt" \
    -P "$SOURCE_DIR/cmake/list_sources.cmake" || fail "cmake/list_sources.cmake failed for $1"
}
list_sources windows
list_sources unix
for file in icmp/windows_echo.cpp icmp/windows_probe.cpp icmp/wire/privileges_none.cpp icmp/wire/packet.cpp core/runerror.cpp resolve/windows_resolver.cpp resolve/resolvingprobe.cpp; do
  grep -qx "$file" "$WORK/windows.txt" || fail "a Windows build leaves out $file"
done
for file in icmp/helper_process.cpp icmp/child_spawn.cpp icmp/unix_probe.cpp icmp/wire/privileges.cpp resolve/ares_resolver.cpp; do
  grep -qx "$file" "$WORK/windows.txt" && fail "a Windows build compiles the Unix-only $file"
  grep -qx "$file" "$WORK/unix.txt" || fail "a Unix build leaves out $file"
done
grep -E 'windows_|privileges_none' "$WORK/unix.txt" && fail "a Unix build compiles Windows files"

lines_of sources grep '\.cpp$' "$WORK/windows.txt"
plain=() with_qt=()
for file in "${sources[@]}"; do
  if [[ $file == icmp/wire/* || $file == icmp/windows_echo.cpp ]]; then plain+=("$file"); else with_qt+=("$file"); fi
done
echo "a Windows build compiles ${#sources[@]} files: ${#plain[@]} without Qt, ${#with_qt[@]} with Qt"

mkdir "$WORK/obj"
objects=()
for file in "${plain[@]}"; do
  object=$WORK/obj/${file//\//_}.o
  "$CXX" "${flags[@]}" -c "$SOURCE_DIR/$file" -o "$object" || fail "$file does not compile for Windows"
  objects+=("$object")
  echo "compiled $file"
done

# What both programs' main does first on every platform, then one echo.
cat >"$WORK/driver.cpp" <<'CPP'
#include "icmp/windows_echo.h"
#include "icmp/wire/privileges.h"
int main(int argc, char **argv)
{
    const EchoHandles window = privileges::openEchoSocketsAndDrop();
    const EchoHandles agent = privileges::openEchoSocketsAndKeepRawForHelper();
    if (window.datagram != -1 || agent.datagram != -1 || !privileges::dropAllCapabilities())
        return 2;
    const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (argc > 2)
        return winprobe::ping_ip6(loopback6, 0) == winprobe::EchoResult::Ok ? 0 : 1;
    return argc > 1 && winprobe::ping_ip(argv[1]) == winprobe::EchoResult::Ok ? 0 : 1;
}
CPP
"$CXX" "${flags[@]}" "$WORK/driver.cpp" "${objects[@]}" -o "$WORK/driver.exe" \
  -liphlpapi -lws2_32 || fail "the Windows probe and the capability step do not link"
echo "linked against iphlpapi and ws2_32"

if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  imports=$(x86_64-w64-mingw32-objdump -p "$WORK/driver.exe")
  for call in WSAStartup IcmpCreateFile inet_addr IcmpSendEcho IcmpCloseHandle WSACleanup \
              Icmp6CreateFile Icmp6SendEcho2; do
    grep -Eq "^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+$call\$" <<<"$imports" \
      || fail "the Windows probe does not import $call"
  done
  echo "imports WSAStartup IcmpCreateFile inet_addr IcmpSendEcho IcmpCloseHandle WSACleanup Icmp6CreateFile Icmp6SendEcho2"
fi

# The Linux Qt headers are enough to check the syntax of Qt code.
qt=""
for dir in /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6; do
  [[ -f "$dir/QtCore/QString" ]] && { qt=$dir; break; }
done
[[ -n "$qt" ]] || fail "no Qt headers found (qt6-base-dev)"
qt_flags=(-isystem "$qt")
for module in QtCore QtGui QtWidgets QtNetwork QtDBus; do qt_flags+=(-isystem "$qt/$module"); done
# What the build defines for these files (core/, app/, agent/).
defines=(-DSENTELLO_INSTALL_BINDIR=\"/usr/local/bin\" -DSENTELLO_VERSION=\"0\")
for file in "${with_qt[@]}" app/main.cpp agent/main.cpp; do
  "$CXX" "${flags[@]}" -fsyntax-only "${qt_flags[@]}" "${defines[@]}" "$SOURCE_DIR/$file" \
    || fail "$file does not compile for Windows"
  echo "checked $file"
done
echo "PASS"
