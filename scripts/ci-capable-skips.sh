#!/usr/bin/env bash
# ci-capable-skips.sh LOG...: fails, naming each, on the tests of ctest logs (a tree's
# Testing/Temporary/LastTest.log) that skipped for want of something this machine has: a Wayland
# desktop, user and mount namespaces, the right to mount a file system, a file-size limit. The test
# command runs it when CI is set: there a lane that could not start, on a machine able to run it, is a
# fault to see, not a pass. A skip for what the machine truly lacks stays a skip and is printed.
# Each capability is tried here once, the way its tests use it; ZOETRA_CI_LACKS (words: wayland,
# namespaces, mount, fsize) makes it count as missing without trying.
set -uo pipefail

# skips <log>: "test<TAB>reason" for each skipped case or test, read from gtest's and run-test.sh's
# words ("...: Skipped" and the reason on the next line; "[  SKIPPED ] needs a Wayland desktop: ...").
skips() {
  awk '
    /^[0-9]+\/[0-9]+ Testing: / { test = substr($0, index($0, "Testing: ") + 9); next }
    /^\[ RUN      \] / { kase = $4; next }
    grab { grab = 0; print test (kase == "" ? "" : " " kase) "\t" $0; next }
    /: Skipped$/ { grab = 1; next }
    /^\[  SKIPPED \] needs a Wayland desktop: / { print test "\t" substr($0, 14) }
  ' "$1" 2>/dev/null
}

# capability_of <reason>: the capability a skip's reason says was missing (empty: not one of these).
capability_of() {
  case "$1" in
    *"Wayland desktop"*) echo wayland ;;
    *"right to mount"*) echo mount ;;
    *namespace*) echo namespaces ;;
    *"file-size limit"* | *"file size limit"*) echo fsize ;;
  esac
}

declare -A had=()
# has <capability>: whether this machine has it, tried once.
has() {
  local capability=$1 answer=no scratch
  if [ -n "${had[$capability]:-}" ]; then
    [ "${had[$capability]}" = yes ]
    return
  fi
  if [[ " ${ZOETRA_CI_LACKS:-} " != *" $capability "* ]]; then
    case "$capability" in
      # sway refuses to run as root: the desktop then runs it in a user namespace.
      wayland | namespaces)
        if [ "$capability" = wayland ] && [ "$(id -u)" -ne 0 ]; then
          answer=yes
        elif unshare --user --map-root-user --mount true 2>/dev/null; then
          answer=yes
        fi ;;
      mount)
        scratch=$(mktemp -d)
        if mount -t tmpfs -o size=1m tmpfs "$scratch" 2>/dev/null; then
          umount "$scratch" && answer=yes
        fi
        rmdir "$scratch" ;;
      fsize) (ulimit -f 1024) 2>/dev/null && answer=yes ;;
    esac
  fi
  had[$capability]=$answer
  [ "$answer" = yes ]
}

failed=0
for log in "$@"; do
  while IFS=$'\t' read -r test reason; do
    capability=$(capability_of "$reason")
    [ -n "$capability" ] || continue
    if has "$capability"; then
      echo "FAILED (CI, and this machine has it): $test: $reason"
      failed=1
    else
      echo "skipped (this machine lacks it): $test: $reason"
    fi
  done < <(skips "$log")
done
exit "$failed"
