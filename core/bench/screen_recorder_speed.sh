#!/usr/bin/env bash
# The screen recorder's speed check: on an Xvfb of 1920 × 1200 of its own, a painter repaints a
# moving pattern over a 1280 × 800 area every 16 ms while the recorder, pinned to two cores, records
# that area at 30 fps for 20 s; prints the recorder's table. Usage: screen_recorder_speed.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: screen_recorder_speed.sh BUILD_DIR}
tool="$build/core/bench/screen_recorder_speed"
display=":${ZOETRA_SPEED_DISPLAY:-187}"
work=$(mktemp -d)
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
painter=
cleanup() {
  [ -n "$painter" ] && kill "$painter" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display "$tool" paint &
painter=$!
DISPLAY=$display taskset -c 0,1 "$tool" record "${ZOETRA_SPEED_SECONDS:-20}" "$work/speed.mov"
