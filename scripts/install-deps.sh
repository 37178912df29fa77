#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config make
  libgtest-dev libbenchmark-dev
  libsdl2-dev libgl1-mesa-dri libegl-mesa0 libx11-dev
  libspng-dev libtomlplusplus-dev nlohmann-json3-dev libcli11-dev
  xvfb xauth xdotool x11-apps imagemagick
  libgif-dev gifsicle clang libclang-rt-14-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  libimagequant-dev libturbojpeg0-dev libwebp-dev
  libarchive-dev p7zip-full xorriso jlha-utils libssl-dev libcpp-httplib-dev
  ukui-wallpapers
  help2man dpkg-dev file zsh lintian desktop-file-utils shared-mime-info libglib2.0-bin
  emscripten chromium nodejs
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Debian's nodejs comes without npm; other builds of nodejs bring their own.
command -v npm > /dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
