#!/usr/bin/env bash
# The shipping executable, as gcc builds it, given files that do not open: each fails in the window
# made for it and the process goes on (its window picture is taken and it ends by itself, exit 0); a
# project whose movie is cut short keeps its window too.
# The sanitized trees are built by clang and do not show what gcc's code does here.
# Usage: shipping_failed_opens.sh ZOETRA FIXTURE_VIDEO_TOOL
set -euo pipefail
zoetra=${1:?usage: shipping_failed_opens.sh ZOETRA FIXTURE_VIDEO_TOOL}
fixture=${2:?usage: shipping_failed_opens.sh ZOETRA FIXTURE_VIDEO_TOOL}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "shipping_failed_opens: $*" >&2
  exit 1
}
export QT_QPA_PLATFORM=offscreen ZOETRA_ONBOARDING=off ZOETRA_SPLASH=off
unset DISPLAY WAYLAND_DISPLAY

"$fixture" "$work/whole.mov" --size 64x48 --fps 10 --frames 20 >/dev/null
size=$(stat -c %s "$work/whole.mov")
head -c $((size / 3)) "$work/whole.mov" >"$work/cut.mov"
: >"$work/empty.mp4"
echo "not a movie" >"$work/text.mp4"
mkdir "$work/folder.mp4"

# run NAME ARG...: the executable in a home of its own, its window picture taken after 2 s; prints
# the picture's sidecar.
run() {
  local name=$1
  shift
  local home="$work/home-$name"
  mkdir -p "$home"
  HOME="$home" XDG_DATA_HOME="$home/share" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    ZOETRA_SNAPSHOT_PATH="$work/$name.png" ZOETRA_SNAPSHOT_DELAY=2 \
    timeout 300 "$zoetra" "$@" >"$work/$name.log" 2>&1 || {
    local status=$?
    cat "$work/$name.log" >&2
    fail "$name: the executable ended with $status"
  }
  cat "$work/$name.png.json" 2>/dev/null || fail "$name: no window picture"
}

for name in missing cut empty text folder; do
  case $name in
    missing) file="$work/missing.mp4" ;;
    cut) file="$work/cut.mov" ;;
    empty) file="$work/empty.mp4" ;;
    text) file="$work/text.mp4" ;;
    folder) file="$work/folder.mp4" ;;
  esac
  run "$name" "$file" | grep -q '"captured": "Untitled"' || fail "$name: its window went"
done

# A project whose movie was cut short after it was saved keeps its window, showing the failure.
mkdir -p "$work/home-made"
HOME="$work/home-made" XDG_DATA_HOME="$work/home-made/share" XDG_CACHE_HOME="$work/home-made/cache" \
  XDG_CONFIG_HOME="$work/home-made/config" ZOETRA_OPEN="$work/whole.mov" ZOETRA_SAVE_PROJECT="$work/Trip.zoetra" \
  ZOETRA_EXPORT_PROBE="$work/made.gif" timeout 300 "$zoetra" >"$work/made.log" 2>&1 || {
  cat "$work/made.log" >&2
  fail "the project to cut was not made"
}
cp "$work/cut.mov" "$work/whole.mov"
run package "$work/Trip.zoetra" | grep -q '"Trip (DocumentWindow)"' || fail "package: its window went"
echo "every failed open was told and the process went on"
