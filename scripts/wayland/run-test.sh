#!/usr/bin/env bash
# run-test.sh COMMAND [ARGS...]: runs COMMAND on a headless Wayland desktop of its own (sway with
# Xwayland, PipeWire, the screen-sharing portal) and stops the desktop afterwards; exits with
# COMMAND's status. Where the desktop cannot start it says why as a skipped test and succeeds.
# The portal's chooser is chooser.sh: COMMAND finds the file it answers from in ZOETRA_CHOOSER_ANSWER
# (it holds "HEADLESS-1", the one output, to begin with) and its questions in ZOETRA_CHOOSER_LOG.
set -u
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  echo "[  SKIPPED ] needs a Wayland desktop: $*"
  exit 0
}
for tool in sway Xwayland pipewire wireplumber wtype swaymsg grim xdotool xprop; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
[ -x /usr/libexec/xdg-desktop-portal ] || skip "xdg-desktop-portal is not installed (scripts/install-deps.sh)"
# Built once into the cache by scripts/install-deps.sh; at once when it is there.
xdpw=$("$here/xdpw-build.sh" 2>/dev/null) || skip "the screen-sharing portal could not be built (scripts/wayland/xdpw-build.sh)"

run=$(mktemp -d "${TMPDIR:-/tmp}/zoetra-wayland.XXXXXX")
desktop=
finish() {
  [ -n "$desktop" ] && "$here/wayenv.sh" stop "$desktop" >/dev/null 2>&1
  rm -rf "$run"
}
trap finish EXIT
export ZOETRA_CHOOSER_ANSWER=$run/chooser-answer ZOETRA_CHOOSER_LOG=$run/chooser.log
echo HEADLESS-1 >"$ZOETRA_CHOOSER_ANSWER"
sed "s|@CHOOSER@|$here/chooser.sh|" "$here/xdpw-chooser.conf" >"$run/xdpw.conf"
# The portal keeps what was chosen for a restore token only when told to.
export XDPW_BIN=$xdpw XDPW_CONFIG=$run/xdpw.conf XDPW_PERSIST_MODE=permanent
if ! desktop=$("$here/wayenv.sh" start "$run/desktop" 2>"$run/start.log"); then
  reason=$(cat "$run/desktop/failed" 2>/dev/null || cat "$run/start.log")
  desktop=
  skip "the desktop did not start ($reason)"
fi
(
  . "$desktop/env.sh"
  # A virtual keyboard held for the whole run, so that the seat has a keyboard between the keys a
  # test sends with wtype.
  wtype -s 3600000 &
  keyboard=$!
  "$@"
  status=$?
  kill "$keyboard" 2>/dev/null
  exit "$status"
)
status=$?
if [ "$status" -ne 0 ]; then
  echo "--- the desktop's logs:"
  tail -n 20 "$desktop"/log/*.log 2>/dev/null
fi
exit "$status"
