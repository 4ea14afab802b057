#!/usr/bin/env bash
# The Windows probe cannot run here, but it must stay correct: compile it with
# the mingw-w64 cross compiler, warnings as errors and no Qt on the include
# path, link it into a small program against the Windows ICMP and sockets
# libraries, and check that the program imports the calls it relies on. The
# Qt adapter around it is checked for syntax against the installed Qt headers.
source "$(dirname "$0")/lib/common.sh"
CXX=x86_64-w64-mingw32-g++
command -v "$CXX" >/dev/null || skip "$CXX is not installed (tools/install-deps.sh --tests --cross installs it)"
[[ -n "$SOURCE_DIR" ]] || fail "no source folder given"
flags=(-std=c++20 -Wall -Wextra -Werror -I"$SOURCE_DIR")

"$CXX" "${flags[@]}" -c "$SOURCE_DIR/icmp/windows_echo.cpp" -o "$WORK/probe_windows.o" \
  || fail "icmp/windows_echo.cpp does not compile for Windows"
echo "compiled icmp/windows_echo.cpp"

cat >"$WORK/driver.cpp" <<'CPP'
#include "icmp/windows_echo.h"
int main(int argc, char **argv)
{
    return argc > 1 && winprobe::ping_ip(argv[1]) == winprobe::EchoResult::Ok ? 0 : 1;
}
CPP
"$CXX" "${flags[@]}" "$WORK/driver.cpp" "$WORK/probe_windows.o" -o "$WORK/driver.exe" \
  -liphlpapi -lws2_32 || fail "the Windows probe does not link"
echo "linked against iphlpapi and ws2_32"

if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  imports=$(x86_64-w64-mingw32-objdump -p "$WORK/driver.exe")
  for call in WSAStartup IcmpCreateFile inet_addr IcmpSendEcho IcmpCloseHandle WSACleanup; do
    grep -Eq "^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+$call\$" <<<"$imports" \
      || fail "the Windows probe does not import $call"
  done
  echo "imports WSAStartup IcmpCreateFile inet_addr IcmpSendEcho IcmpCloseHandle WSACleanup"
fi

# The adapter is Qt code; the Linux Qt headers are enough to check its syntax.
qt=""
for dir in /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6; do
  [[ -f "$dir/QtCore/QString" ]] && { qt=$dir; break; }
done
if [[ -n "$qt" ]]; then
  "$CXX" "${flags[@]}" -fsyntax-only -isystem "$qt" -isystem "$qt/QtCore" \
    "$SOURCE_DIR/icmp/windows_probe.cpp" || fail "icmp/windows_probe.cpp does not compile"
  echo "checked icmp/windows_probe.cpp"
else
  skip_part "no Qt headers found: the Qt adapter (icmp/windows_probe.cpp) was not checked"
fi
echo "PASS"
