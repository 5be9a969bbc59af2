#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need, and fetches the
# real GIFs the decoder comparison reads and the interface's fonts and icons into caches outside
# the tree, so that tests never touch the network. Idempotent: returns at once when everything is present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build ccache pkg-config git mold
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxcb1-dev
  libxcb-shm0-dev libxcb-composite0-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-xinput-dev libxcb-keysyms1-dev
  libxcb-xtest0-dev xdotool x11-utils
  qt6-image-formats-plugins qcoro-qt6-dev libglib2.0-dev
  nlohmann-json3-dev
  libpng-dev libjpeg62-turbo-dev libwebp-dev libheif-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavfilter-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libicu-dev libhwy-dev
  libcurl4-openssl-dev libssl-dev libpugixml-dev libarchive-dev libcpp-httplib-dev openssl
  fonts-dejavu-core fonts-jetbrains-mono fonts-inter fonts-inter-variable python3-fonttools python3-brotli
  clang-format clang-tidy-19
  ffmpeg xvfb xauth dbus-daemon at-spi2-core openbox
  libpipewire-0.3-dev libwayland-dev qt6-wayland
  sway xwayland pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-wlr wtype grim
  libglib2.0-bin bc desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" "$root/scripts/apt-waiting.sh" apt-get update -q
  "${sudo_cmd[@]}" "$root/scripts/apt-waiting.sh" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Never fails: offline, the comparison of real files skips and says why. The same default
# folder is what CMake hands the test (ZOETRA_TEST_GIF_CACHE overrides both).
"$root/engine/tests/gif/fetch_real_gifs.sh" \
  "${ZOETRA_TEST_GIF_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zoetra/test-gifs}"

# Never fails either: the tests on a headless Wayland desktop skip and say why without the portal
# built for a machine without a GPU (into a cache outside the tree; at once when it is there).
"$root/scripts/wayland/xdpw-build.sh" >/dev/null ||
  echo "The screen-sharing portal for the Wayland tests could not be built; those tests will skip." >&2

# Never fails either: without the cache the resource bundle has no fonts or icons. The build reads
# the same folder (CMake's ZOETRA_ASSET_CACHE).
"$root/scripts/fetch-brand-assets.sh" \
  "${ZOETRA_ASSET_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zoetra/assets}"
