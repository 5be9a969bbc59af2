#!/usr/bin/env bash
# The zoetra executable's measurement runs (launch, open, footprint, idle) on fixture movies of
# 640x360 and 1920x1080, and scrubbing and playback on one of 1280x720, one process per run on two
# cores, printed as a table.
# Usage: measure_runs.sh BUILD_DIR [--check]
# With --check each run goes once, short, on a small movie, and only the keys and the types of its
# result are checked (the test command's way); the figures of a loaded machine mean nothing.
set -euo pipefail
build=$(cd "${1:?usage: measure_runs.sh BUILD_DIR [--check]}" && pwd)
check=false
[ "${2:-}" = "--check" ] && check=true
zoetra="$build/app/zoetra"
fixture="$build/app/tools/zoetra-fixture-video"
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_DATA_HOME="$work/home/share"
export XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config"
unset DISPLAY WAYLAND_DISPLAY ZOETRA_MEASURE_FORCE_RENDER

# Two cores, as the targets are stated, where taskset exists and the machine has them.
pin=()
if ! $check && command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then pin=(taskset -c 0,1); fi

movie() {  # movie NAME WxH SECONDS
  local out="$work/$1.mov"
  [ -f "$out" ] || "$fixture" "$out" --size "$2" --fps 30 --frames $(($3 * 30)) >/dev/null
  echo "$out"
}

# measure SCENARIO RESULT [VAR=VALUE]...: one run of the executable; its result file is RESULT.
measure() {
  local scenario=$1 result=$2
  shift 2
  rm -f "$result"
  env ZOETRA_MEASURE="$scenario" ZOETRA_MEASURE_OUTPUT="$result" "$@" \
    timeout 300 "${pin[@]}" "$zoetra" >"$work/run.log" 2>&1 || {
    echo "the $scenario run failed:" >&2
    cat "$work/run.log" >&2
    exit 1
  }
  [ -f "$result" ] || { echo "the $scenario run wrote nothing" >&2; exit 1; }
}

results=()
add() { results+=("$1|$2|$3"); }  # add SCENARIO MOVIE RESULT

if $check; then
  small=$(movie small 640x360 1)
  measure launch "$work/launch.json" && add launch - "$work/launch.json"
  measure open "$work/open.json" ZOETRA_MEASURE_CLIP="$small" && add open small "$work/open.json"
  measure footprint "$work/footprint.json" ZOETRA_MEASURE_CLIP="$small" && add footprint small "$work/footprint.json"
  measure idle "$work/idle.json" ZOETRA_OPEN="$small" ZOETRA_MEASURE_SECONDS=1 && add idle small "$work/idle.json"
  measure scrub "$work/scrub.json" ZOETRA_OPEN="$small" && add scrub small "$work/scrub.json"
  measure timeline-playback "$work/playback.json" ZOETRA_OPEN="$small" ZOETRA_MEASURE_SECONDS=1 &&
    add timeline-playback small "$work/playback.json"
else
  for size in 640x360 1920x1080; do
    clip=$(movie "movie-$size" "$size" 30)
    measure launch "$work/launch-$size.json" && add launch - "$work/launch-$size.json"
    measure open "$work/open-$size.json" ZOETRA_MEASURE_CLIP="$clip" && add open "$size" "$work/open-$size.json"
    measure footprint "$work/footprint-$size.json" ZOETRA_MEASURE_CLIP="$clip" &&
      add footprint "$size" "$work/footprint-$size.json"
    measure idle "$work/idle-$size.json" ZOETRA_OPEN="$clip" ZOETRA_MEASURE_SECONDS=30 &&
      add idle "$size" "$work/idle-$size.json"
  done
  clip=$(movie movie-1280x720 1280x720 30)
  measure scrub "$work/scrub.json" ZOETRA_OPEN="$clip" && add scrub 1280x720 "$work/scrub.json"
  measure timeline-playback "$work/playback.json" ZOETRA_OPEN="$clip" ZOETRA_MEASURE_SECONDS=30 &&
    add timeline-playback 1280x720 "$work/playback.json"
fi

python3 "$here/measure_runs.py" "$($check && echo check || echo table)" "${results[@]}"
