#!/usr/bin/env bash
# Installs the Debian packages a step needs (apt-get, as root or through sudo), only those
# missing.
#   scripts/setup.sh run      building and playing: compiler, CMake and the programs' libraries
#   scripts/setup.sh          also the native tests, the benchmarks, the package checks,
#                             clang-tidy, clang-format, shellcheck and the fuzzing toolchain
#   scripts/setup.sh --web    also the web build (emscripten) and the browser tests (chromium,
#                             firefox-esr, node and npm)
set -euo pipefail
step=${1:-test}
case "$step" in
  run | test | --web) ;;
  *)
    echo "usage: scripts/setup.sh [run | --web]" >&2
    exit 2
    ;;
esac
packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libpng-dev libgif-dev libsdl2-dev
          nlohmann-json3-dev console-data libsixel-dev libunibilium-dev libtermkey-dev
          libwayland-dev wayland-protocols libxkbcommon-dev)
if [ "$step" != run ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev
             clang clang-tidy-14 clang-format-14 shellcheck libfuzzer-14-dev libclang-rt-14-dev xvfb xdotool x11-apps python3
             weston xwayland
             tmux openssh-server openssh-client haproxy python3-pyte nftables
             imagemagick dpkg-dev file lintian desktop-file-utils appstream man-db groff-base mandoc
             giflib-tools doxygen)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "$step" = --web ]; then
  # By command: a node from elsewhere (with its own npm) serves as well as Debian's.
  for tool in emcc:emscripten chromium:chromium firefox-esr:firefox-esr node:nodejs npm:npm; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
  done
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi
