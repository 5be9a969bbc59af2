#!/usr/bin/env bash
# Fetches animated GIFs shipped in Debian packages, for comparing the decoder with ffmpeg; run
# by scripts/install-deps.sh, never by the tests. Returns at once once the folder is complete.
# Never fails: when the packages cannot be had (offline, no apt), it writes the reason to
# OUT/unavailable, the comparison skips with that reason, and the next set-up tries again.
set -uo pipefail
out=${1:?usage: fetch_real_gifs.sh OUTPUT_DIR}

packages=(python-kivy-examples libjxl-testdata)
# Full-screen frames with local tables and disposal 2; sub-rectangles with transparency; a
# large two-frame image with a local table.
files=(
  usr/share/kivy-examples/widgets/sequenced_images/data/images/simple_cv_joint_animated.gif
  usr/share/libjxl-testdata/jxl/traffic_light.gif
  usr/share/libjxl-testdata/jxl/animation_patches.gif
)

[ -f "$out/complete" ] && exit 0
echo "fetching real GIFs into $out"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unavailable() {
  echo "$*" >"$out/unavailable"
  echo "real GIFs unavailable: $*"
  exit 0
}

command -v apt-get >/dev/null || unavailable "apt-get is not installed"
command -v dpkg-deb >/dev/null || unavailable "dpkg-deb is not installed"
cd "$work" || unavailable "no temporary folder"
download() { timeout 600 apt-get download -q "${packages[@]}" >download.log 2>&1; }
if ! download; then
  # Package lists may be missing or stale on a machine that never needed an install.
  if [ "$(id -u)" -eq 0 ] && timeout 600 apt-get update -q >update.log 2>&1 && download; then
    :
  else
    unavailable "apt-get download ${packages[*]} failed: $(tail -n 2 download.log | tr '\n' ' ')"
  fi
fi
for deb in ./*.deb; do
  dpkg-deb -x "$deb" tree || unavailable "could not unpack $deb"
done
for f in "${files[@]}"; do
  cp "tree/$f" "$out/" || unavailable "$f is no longer in the packages"
done
touch "$out/complete"
echo "real GIFs ready in $out"
