#!/bin/bash
# Runs inside `dbus-run-session` (started by wayenv.sh). Starts sway (headless),
# pipewire, wireplumber, xdg-desktop-portal-wlr and xdg-desktop-portal, writes
# $RUN/env.sh for clients, then waits until it gets SIGTERM or sway dies.
set -u
RUN=$1
HERE=$(cd "$(dirname "$0")" && pwd)
LOG=$RUN/log
mkdir -p "$LOG"
echo $$ > "$RUN/inner.pid"
t0=$(date +%s.%N)
ts() { printf '%s +%.3fs %s\n' "$(date +%T.%N | cut -c1-12)" "$(echo "$(date +%s.%N) - $t0" | bc)" "$*" >> "$RUN/timeline.log"; }

export XDG_RUNTIME_DIR=$RUN/xdg-runtime      # made 0700 by wayenv.sh
export HOME=$RUN/home XDG_CONFIG_HOME=$RUN/home/.config XDG_DATA_HOME=$RUN/home/.local/share
export XDG_CACHE_HOME=$RUN/home/.cache XDG_STATE_HOME=$RUN/home/.local/state
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=sway
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1
export WLR_RENDERER=${WLR_RENDERER:-pixman}
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK

PIDS=()
stop_all() {
  ts "stopping"
  # reverse start order, by pid
  for (( i=${#PIDS[@]}-1; i>=0; i-- )); do kill -TERM "${PIDS[$i]}" 2>/dev/null; done
  for p in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$p" 2>/dev/null && { ts "pid $p ignored TERM, KILL"; kill -KILL "$p" 2>/dev/null; }
  done
  wait 2>/dev/null
  ts "stopped"
  rm -f "$RUN/ready"
  exit 0
}
trap stop_all TERM INT HUP
fail() { ts "FAIL: $*"; echo "FAIL: $*" > "$RUN/failed"; stop_all; }

ts "start (dbus: $DBUS_SESSION_BUS_ADDRESS)"
# sway 1.7 refuses to start as uid 0 ("Unable to drop root"): run it in a user
# namespace where it is uid 1000 (still root outside, so sockets/files stay root's).
# SWAY_AS=setpriv runs it as an unprivileged account instead (SWAY_USER, default nobody).
case "${SWAY_AS:-userns}" in
  userns)  SWAY_PREFIX=(unshare --user --map-user=1000 --map-group=1000) ;;
  setpriv) SWAY_PREFIX=(setpriv --reuid="${SWAY_USER:-nobody}" --regid="${SWAY_USER:-nogroup}" --clear-groups)
           chown "${SWAY_USER:-nobody}" "$XDG_RUNTIME_DIR" ;;
  none)    SWAY_PREFIX=() ;;
esac
"${SWAY_PREFIX[@]}" sway -c "$HERE/sway.conf" > "$LOG/sway.log" 2>&1 &
SWAY_PID=$!; PIDS+=($SWAY_PID)
for _ in $(seq 200); do [ -s "$XDG_RUNTIME_DIR/sway.env" ] && break; kill -0 $SWAY_PID 2>/dev/null || fail "sway exited"; sleep 0.05; done
[ -s "$XDG_RUNTIME_DIR/sway.env" ] || fail "sway did not write sway.env in 10 s"
set -a; . "$XDG_RUNTIME_DIR/sway.env"; set +a
ts "sway up: WAYLAND_DISPLAY=$WAYLAND_DISPLAY DISPLAY=$DISPLAY"

dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
  XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME >> "$LOG/dbus-env.log" 2>&1

pipewire > "$LOG/pipewire.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/pipewire-0" ] || fail "pipewire socket missing"
ts "pipewire up"
wireplumber > "$LOG/wireplumber.log" 2>&1 &
PIDS+=($!)

"${XDPW_BIN:-/usr/libexec/xdg-desktop-portal-wlr}" -l "${XDPW_LOGLEVEL:-INFO}" -c "${XDPW_CONFIG:-$HERE/xdpw.conf}" > "$LOG/xdpw.log" 2>&1 &
PIDS+=($!)
gdbus wait --session --timeout 10 org.freedesktop.impl.portal.desktop.wlr || fail "xdpw did not take its bus name"
ts "xdpw up"
/usr/libexec/xdg-desktop-portal -v > "$LOG/xdp.log" 2>&1 &
PIDS+=($!)
gdbus wait --session --timeout 10 org.freedesktop.portal.Desktop || fail "xdg-desktop-portal did not take its bus name"
ts "xdg-desktop-portal up"
# the portal answers once it has read its backends
for _ in $(seq 100); do
  gdbus introspect --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop 2>/dev/null \
    | grep -q org.freedesktop.portal.ScreenCast && break; sleep 0.1; done
gdbus introspect --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop 2>/dev/null \
    | grep -q org.freedesktop.portal.ScreenCast || fail "portal has no ScreenCast interface"
ts "ScreenCast interface present"

{
  echo "# source this file in a client shell"
  for v in DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR WAYLAND_DISPLAY DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP XDG_SESSION_TYPE; do
    printf 'export %s=%q\n' "$v" "${!v}"
  done
  echo "export WAYENV_PIDS='${PIDS[*]}'"
} > "$RUN/env.sh"
ts "ready pids=${PIDS[*]}"
touch "$RUN/ready"

# stay until TERM, or until sway dies
while kill -0 $SWAY_PID 2>/dev/null; do sleep 0.5 & wait $!; done
fail "sway died"
