#!/usr/bin/env bash
# Installs what Sentello needs on Debian 12, only what is missing.
#   tools/install-deps.sh          build and run
#   tools/install-deps.sh --tests  build, run and test
set -euo pipefail

packages=(cmake g++ make qt6-base-dev libgl-dev iputils-ping xdg-utils qt6-translations-l10n)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick iproute2 fping libcap2-bin
             g++-mingw-w64-x86-64 procps util-linux dbus-x11 at-spi2-core python3-pyatspi
             dbus-daemon prometheus prometheus-node-exporter curl)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
