#!/usr/bin/env bash
# Installs what Sentello needs on Debian 12, only what is missing.
#   tools/install-deps.sh                  build and run
#   tools/install-deps.sh --tests          build, run and test (the Linux suite)
#   tools/install-deps.sh --tests --cross  the same, plus the Windows checks (cross compiler, Wine)
#   tools/install-deps.sh --fuzz           build, plus clang and libFuzzer (tools/fuzz.sh)
# As root it installs with apt-get; otherwise through sudo when there is one.
# Without either it prints the one command to run as root and stops.
set -euo pipefail

# One package per line.
build=(
  cmake
  g++
  make
  qt6-base-dev
  libgl-dev
  libxcb1-dev
  pkg-config
  iputils-ping
  xdg-utils
  qt6-translations-l10n
  qt6-charts-dev
  libqt6opengl6-dev
  libqt6sql6-sqlite
  libsqlite3-dev
  libc-ares-dev
)
tests=(
  xvfb
  xauth
  xdotool
  x11-utils
  x11-xserver-utils
  imagemagick
  iproute2
  fping
  libcap2-bin
  procps
  util-linux
  dbus-x11
  at-spi2-core
  python3-pyatspi
  desktop-file-utils
  appstream
  dpkg-dev
  lintian
  groff-base
  dbus-daemon
  prometheus
  prometheus-node-exporter
  curl
  systemd
  python3
  sqlite3
  dnsmasq-base
)
cross=(
  g++-mingw-w64-x86-64
  wine64
)
fuzz=(
  clang
  libclang-rt-14-dev
)

packages=("${build[@]}")
for arg in "$@"; do
  case $arg in
    --tests) packages+=("${tests[@]}") ;;
    --cross) packages+=("${cross[@]}") ;;
    --fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "usage: $0 [--tests] [--cross] [--fuzz]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "Sentello needs these Debian packages, which are not installed: ${missing[*]}" >&2
    echo "You are not root and there is no sudo here. As root (su -), run:" >&2
    echo >&2
    echo "    apt-get install --no-install-recommends ${missing[*]}" >&2
    echo >&2
    echo "then run this command again." >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
