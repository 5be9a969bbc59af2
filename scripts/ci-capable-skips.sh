#!/usr/bin/env bash
# ci-capable-skips.sh LOG...: fails, naming each, on the tests of ctest logs (a tree's
# Testing/Temporary/LastTest.log) that skipped for want of something this machine has: a Wayland
# desktop (or a test run outside one), user and mount namespaces, the right to mount a file system, a
# file-size limit, tracing a child process, the openbox window manager, the accessibility bus, root,
# or an account that is not root. The test command runs it when CI is set: there a lane that could
# not start, on a machine able to run it, is a fault to see, not a pass. A skip for what the machine
# truly lacks stays a skip and is printed (as root, the tests that need an account bound by
# permissions always are).
# Each capability is tried here once, the way its tests use it; ZOETRA_CI_LACKS (words: wayland,
# namespaces, mount, fsize, ptrace, openbox, at-spi, root, unprivileged) makes it count as missing
# without trying, and ZOETRA_CI_HAS (the same words) as present.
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
    *"Wayland desktop"* | *"not a Wayland client"*) echo wayland ;;
    *"right to mount"*) echo mount ;;
    *namespace*) echo namespaces ;;
    *"file-size limit"* | *"file size limit"*) echo fsize ;;
    *"no tracing"*) echo ptrace ;;
    *openbox*) echo openbox ;;
    *"accessibility bus"* | *at-spi*) echo at-spi ;;
    *"needs root"*) echo root ;;
    *"root writes anywhere"* | *"root may remove"* | *"do not bind root"*) echo unprivileged ;;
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
  if [[ " ${ZOETRA_CI_HAS:-} " == *" $capability "* ]]; then
    answer=yes
  elif [[ " ${ZOETRA_CI_LACKS:-} " != *" $capability "* ]]; then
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
      # As the stuck-main-thread test does: a process seizes a child of its own.
      ptrace) python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
child = os.fork()
if child == 0:
    os.execvp("sleep", ["sleep", "10"])
seized = libc.ptrace(0x4206, child, None, None) == 0  # PTRACE_SEIZE
os.kill(child, 9)
os.waitpid(child, 0)
sys.exit(0 if seized else 1)' 2>/dev/null && answer=yes ;;
      openbox) command -v openbox >/dev/null && answer=yes ;;
      at-spi) [ -x /usr/libexec/at-spi-bus-launcher ] && answer=yes ;;
      root) [ "$(id -u)" -eq 0 ] && answer=yes ;;
      unprivileged) [ "$(id -u)" -ne 0 ] && answer=yes ;;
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
