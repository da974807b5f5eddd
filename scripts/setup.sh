#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (apt-get, as root or through sudo).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libpng-dev libsdl2-dev
          nlohmann-json3-dev console-data libgtest-dev libgmock-dev libbenchmark-dev
          clang libfuzzer-14-dev libclang-rt-14-dev xvfb xdotool x11-apps python3
          libsixel-dev libunibilium-dev libtermkey-dev tmux openssh-server openssh-client)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi
