#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the application.
#   scripts/run.sh          makes a GIF from a short generated video, headless, through the
#                           application's export probe, and prints where the GIF and its receipt are
#   scripts/run.sh FILE...  opens the files in the application
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
if [ "$#" -gt 0 ]; then
  exec build/release/app/zoetra "$@"
fi

out=build/release/demo
mkdir -p "$out"
rm -f "$out/demo.gif" "$out/demo.gif.json"
build/release/app/tools/zoetra-fixture-video "$out/demo.mov" --size 480x270 --fps 30 --frames 90
# Without a display the application runs on the offscreen platform; the probe needs no window.
platform=${QT_QPA_PLATFORM:-}
if [ -z "$platform" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then platform=offscreen; fi
env ${platform:+QT_QPA_PLATFORM=$platform} ZOETRA_OPEN="$out/demo.mov" ZOETRA_EXPORT_PROBE="$out/demo.gif" \
  build/release/app/zoetra
if grep -q '"ok": false' "$out/demo.gif.json" 2>/dev/null || [ ! -s "$out/demo.gif" ]; then
  echo "The export failed:" >&2
  cat "$out/demo.gif.json" >&2 2>/dev/null || true
  exit 1
fi
echo "GIF:     $(realpath "$out/demo.gif")"
echo "Receipt: $(realpath "$out/demo.gif.json")"
