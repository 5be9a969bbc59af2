#!/usr/bin/env bash
# Installs what is missing, builds the application and the fixture video tool (nothing else), and
# runs the application.
#   scripts/run.sh          makes a GIF from a short generated video through the application's export
#                           probe (headless), prints where the GIF and its receipt are, and then, when
#                           a display is present, opens the video in the application's window
#   scripts/run.sh FILE...  opens the files in the application
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The test command's own build/release, configured with the same options (scripts/build-options.sh),
# so that the test command afterwards compiles only what this one did not; only the two executables
# and what they link are built here.
source scripts/build-options.sh
cmake -S . -B build/release "${zt_release_options[@]}"
if [ ! -e build/release/app/zoetra ]; then
  echo "Building the application for the first time: about 12 minutes on two cores (later runs compile only what changed)."
fi
cmake --build build/release -j "$(nproc)" --target zoetra zoetra-fixture-video
if [ "$#" -gt 0 ]; then
  exec build/release/app/zoetra "$@"
fi

out=build/release/demo
mkdir -p "$out"
rm -f "$out/demo.gif" "$out/demo.gif.json"
build/release/app/tools/zoetra-fixture-video "$out/demo.mov" --size 480x270 --fps 30 --frames 90
# The probe needs no window: it runs on the offscreen platform whether or not there is a display.
env QT_QPA_PLATFORM=offscreen ZOETRA_OPEN="$out/demo.mov" ZOETRA_EXPORT_PROBE="$out/demo.gif" \
  build/release/app/zoetra
if grep -q '"ok": false' "$out/demo.gif.json" 2>/dev/null || [ ! -s "$out/demo.gif" ]; then
  echo "The export failed:" >&2
  cat "$out/demo.gif.json" >&2 2>/dev/null || true
  exit 1
fi
echo "GIF:     $(realpath "$out/demo.gif")"
echo "Receipt: $(realpath "$out/demo.gif.json")"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the video in the application"
  exec build/release/app/zoetra "$out/demo.mov"
fi
