#!/usr/bin/env bash
# Cases for ci-capable-skips.sh: a skip for what the machine has fails, one for what it lacks or for
# another reason passes, and each is named with its reason.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/LastTest.log" <<'LOG'
1/3 Testing: capture_wayland_test
[  SKIPPED ] needs a Wayland desktop: the desktop did not start (FAIL: sway exited)
2/3 Testing: export_test
[ RUN      ] Export.AFullDiskSaysSo
/src/export_test.cpp:10: Skipped
no file-size limit to be had here
[  SKIPPED ] Export.AFullDiskSaysSo (1 ms)
3/3 Testing: camera_test
[ RUN      ] Camera.Records
/src/camera_test.cpp:20: Skipped
no V4L2 capture node
[  SKIPPED ] Camera.Records (1 ms)
LOG
failures=0
# expect <description> <wanted status> <wanted text> [VAR=value...]
expect() {
  local description=$1 wanted=$2 text=$3 output status
  shift 3
  output=$(env "$@" "$here/ci-capable-skips.sh" "$work/LastTest.log")
  status=$?
  if [ "$status" -ne "$wanted" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL: $description (status $status):"
    echo "$output"
    failures=$((failures + 1))
  fi
}
# Every Linux lets a process lower its own file-size limit: that row always fails.
expect "a skip for a file-size limit the machine has fails, named" 1 \
  "FAILED (CI, and this machine has it): export_test Export.AFullDiskSaysSo: no file-size limit" \
  ZOETRA_CI_LACKS=wayland
expect "a desktop the machine cannot run stays a skip" 1 \
  "skipped (this machine lacks it): capture_wayland_test: needs a Wayland desktop" ZOETRA_CI_LACKS=wayland
expect "what the machine lacks passes the run" 0 "skipped (this machine lacks it)" \
  "ZOETRA_CI_LACKS=wayland fsize"
if "$here/ci-capable-skips.sh" "$work/LastTest.log" | grep -q camera; then
  echo "FAIL: a skip for another reason (no camera) was judged"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "ci-capable-skips: all cases pass"
exit $((failures > 0))
