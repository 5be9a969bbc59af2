#!/usr/bin/env bash
# Cases for ci-capable-skips.sh: a skip for what the machine has fails, one for what it lacks or for
# another reason passes, and each is named with its reason.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Each capability the judge knows, with a skip of a test that wants it, as the tests word it.
# capability|test|case|reason ("-" for a skip that run-test.sh prints without a case)
rows=(
  "wayland|capture_wayland_test|-|needs a Wayland desktop: the desktop did not start (FAIL: sway exited)"
  "wayland|wayland_executable_test|WaylandExecutable.Records|not a Wayland client: run through scripts/wayland/run-test.sh"
  "namespaces|recovery_places_test|RecoveryPlaces.FullDisk|no mount namespace to be had here"
  "mount|document_export_test|DocumentExport.FullDisk|no right to mount a file system: Operation not permitted"
  "fsize|export_test|Export.AFullDiskSaysSo|no file-size limit to be had here"
  "ptrace|lifecycle_test|Lifecycle.StuckMainThread|no tracing here"
  "openbox|lifecycle_test|Lifecycle.PanelClosedByTheManager|no window manager (Debian's openbox package) here"
  "at-spi|screen_reader_test|ScreenReader.Reads|no accessibility bus: at-spi2-core is not installed (scripts/install-deps.sh installs it)"
  "root|refused_writes_test|RefusedWrites.AsAnotherAccount|starting the run as another account needs root"
  "unprivileged|base_helpers_test|WriteAtomically.ReadOnlyFolder|root writes anywhere"
  "unprivileged|preferences_test|Preferences.ReadOnly|root may remove from read-only folders"
  "unprivileged|fixture_video_test|FixtureVideo.Unwritable|folder permissions do not bind root"
)
everything="wayland namespaces mount fsize ptrace openbox at-spi root unprivileged"

# log <row>...: a ctest log of one test per row that skipped as the row says, and a camera test that
# skipped for another reason.
log() {
  local row capability test kase reason n=0
  for row in "$@"; do
    IFS='|' read -r capability test kase reason <<<"$row"
    n=$((n + 1))
    echo "$n/$(($# + 1)) Testing: $test"
    if [ "$kase" = - ]; then
      echo "[  SKIPPED ] $reason"
    else
      printf '[ RUN      ] %s\n/src/%s.cpp:10: Skipped\n%s\n[  SKIPPED ] %s (1 ms)\n' "$kase" "$test" "$reason" "$kase"
    fi
  done
  printf '%s/%s Testing: camera_test\n[ RUN      ] Camera.Records\n/src/camera_test.cpp:20: Skipped\nno V4L2 capture node\n' \
    "$(($# + 1))" "$(($# + 1))"
}

for row in "${rows[@]}"; do
  IFS='|' read -r capability test kase reason <<<"$row"
  named="$test"
  [ "$kase" = - ] || named="$test $kase"
  log "$row" >"$work/LastTest.log"
  others=${everything/$capability/}
  output=$(ZOETRA_CI_HAS=$capability ZOETRA_CI_LACKS="$others" "$here/ci-capable-skips.sh" "$work/LastTest.log")
  status=$?
  if [ "$status" -ne 1 ] || ! grep -qxF "FAILED (CI, and this machine has it): $named: $reason" <<<"$output"; then
    fail "a skip for $capability on a machine that has it is not failed, named (status $status): $output"
  fi
  output=$(ZOETRA_CI_LACKS="$everything" "$here/ci-capable-skips.sh" "$work/LastTest.log")
  status=$?
  if [ "$status" -ne 0 ] || ! grep -qxF "skipped (this machine lacks it): $named: $reason" <<<"$output"; then
    fail "a skip for $capability on a machine that lacks it does not stay a skip, named (status $status): $output"
  fi
done

# Every row at once, on a machine that lacks all: one line each, and the camera's skip not judged.
log "${rows[@]}" >"$work/LastTest.log"
output=$(ZOETRA_CI_LACKS="$everything" "$here/ci-capable-skips.sh" "$work/LastTest.log")
if [ "$?" -ne 0 ] || [ "$(grep -c '^skipped (this machine lacks it): ' <<<"$output")" -ne "${#rows[@]}" ]; then
  fail "not one line for each skip of what the machine lacks: $output"
fi
if grep -q camera <<<"$output"; then
  fail "a skip for another reason (no camera) was judged: $output"
fi
# Every Linux lets a process lower its own file-size limit: tried for real, that row always fails.
log "${rows[4]}" >"$work/LastTest.log"
if "$here/ci-capable-skips.sh" "$work/LastTest.log" >/dev/null; then
  fail "a file-size limit tried for real was not found"
fi
[ "$failures" -eq 0 ] && echo "ci-capable-skips: all cases pass"
exit $((failures > 0))
