#!/usr/bin/env bash
# A scripted session: the probe records, flushes, reads status, exports, resets and deletes against
# the standard fake service running as its own process; then the service's request log is compared with what the session must
# have sent.
set -euo pipefail
probe=$1 service=$2 work=$3
rm -rf "$work"
mkdir -p "$work"

source "$(dirname "$0")/service.sh"
start_service

fails=0
expect() { # expect EXPECTED_JSON probe-args...
  local expected=$1
  shift
  local actual
  actual=$("$probe" --data "$work/data" --endpoint "$endpoint" --key project-key "$@" || true)
  if [[ "$actual" != "$expected" ]]; then
    echo "probe $*: expected $expected, got $actual"
    fails=1
  fi
}

share=usage,diagnostics
if "$probe" --data "$work/data" --endpoint https://telemetry.example --key k --share $share status >/dev/null; then
  echo "the probe accepted an endpoint that is not loopback"
  fails=1
fi
expect '{"recorded":250}' --share $share record app.opened --props '{"screen":"start"}' --count 250
expect '{"pending":250,"expired":0,"dropped":0,"rejected":0}' --share $share status
expect '{"delivered":250}' --share $share flush --manual
expect '{"pending":0,"expired":0,"dropped":0,"rejected":0}' --share $share status
[[ "$(stat -c %s "$work/data/events-v3.ndjson")" == 0 ]] || { echo "the journal is not empty"; fails=1; }
# Usage alone: the batch goes without the queue's health.
expect '{"recorded":1}' --share usage record app.closed
expect '{"delivered":1}' --share usage flush
expect '{"delivered":0}' --share usage flush --manual

# Export: both pages, one a line, in place of an older file.
echo "older" >"$work/export.jsonl"
expect "{\"exported\":\"$work/export.jsonl\"}" --share $share export "$work/export.jsonl"
printf '%s\n' '{"eventCount":251,"nextCursor":"c1","schemaVersion":1}' '{"schemaVersion":1,"events":[]}' \
  >"$work/export.expected"
cmp -s "$work/export.expected" "$work/export.jsonl" || { echo "the export is not the two pages"; fails=1; }
ls -A "$work" | grep -q '^\.beaconry-export-' && { echo "an export's temporary file was left"; fails=1; }

# Reset: the next flush enrols a new installation.
first_id=$(cat "$work/data/installation-v1.id")
expect '{"reset":true}' --share $share reset
[[ ! -e "$work/data/installation-v1.id" ]] || { echo "the reset left the installation marker"; fails=1; }
expect '{"recorded":1}' --share $share record app.reopened
expect '{"delivered":1}' --share $share flush
[[ "$(cat "$work/data/installation-v1.id")" != "$first_id" ]] || { echo "the reset kept the installation id"; fails=1; }

# Delete: nothing left here, and sharing off until chosen again.
expect '{"deleted":true}' --share $share delete
for gone in installation-v1.id identity.json queue-health-v1.json deletion-v1.pending; do
  [[ ! -e "$work/data/$gone" ]] || { echo "the deletion left $gone"; fails=1; }
done

stop_service
trap - EXIT
cat >"$work/expected.log" <<'LOG'
POST /api/v1/installations verified
POST /api/v2/batch verified events=100 schema=2 source=native sdk=ok subject=installation distinct=installation queue=yes
POST /api/v2/batch verified events=100 schema=2 source=native sdk=ok subject=installation distinct=installation queue=yes
POST /api/v2/batch verified events=50 schema=2 source=native sdk=ok subject=installation distinct=installation queue=yes
POST /api/v2/batch verified events=1 schema=2 source=native sdk=ok subject=installation distinct=installation queue=no
POST /api/v1/installations/export verified
POST /api/v1/installations/export verified
POST /api/v1/installations/reset verified
POST /api/v1/installations verified
POST /api/v2/batch verified events=1 schema=2 source=native sdk=ok subject=installation distinct=installation queue=yes
POST /api/v1/installations/delete verified
LOG
if ! diff -u "$work/expected.log" "$work/requests.log"; then
  echo "the service saw other requests than the session sent"
  fails=1
fi
exit $fails
