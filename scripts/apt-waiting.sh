#!/usr/bin/env bash
# apt-waiting.sh apt-get ARGS...: runs the package manager, and while another install holds its lock
# (an unattended upgrade, a second checkout's first run) waits for it instead of giving up, up to
# ZOETRA_APT_LOCK_WAIT seconds (default 1800); then fails as the last try did.
set -uo pipefail
wait_for=${ZOETRA_APT_LOCK_WAIT:-1800}
deadline=$((SECONDS + wait_for))
said=
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while :; do
  # apt waits by itself on the dpkg lock; the lists and archives locks it only tries once.
  "$1" -o DPkg::Lock::Timeout="$wait_for" "${@:2}" 2> >(tee "$log" >&2)
  status=$?
  wait
  if [ "$status" -eq 0 ] || ! grep -qE 'Could not get lock|Unable to (acquire|lock)' "$log"; then
    exit "$status"
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "Another package install held the lock for ${wait_for} s; giving up." >&2
    exit "$status"
  fi
  if [ -z "$said" ]; then
    echo "Another package install holds the lock; waiting for it to finish." >&2
    said=1
  fi
  sleep 5
done
