#!/usr/bin/env bash
# One session from the choice to the deletion: the probe drives a session through its steps against
# the standard fake service, which offers one survey and one panel; then the service's request log is
# compared with what the session must have sent.
set -euo pipefail
probe=$1 service=$2 work=$3
rm -rf "$work"
mkdir -p "$work"

cat >"$work/surveys.json" <<'JSON'
{"surveys":[{"id":"survey-1","name":"Exports","questions":[{"id":"q1","type":"rating","prompt":"How was it?","scale":5}],"conditions":{"once":true}}]}
JSON
cat >"$work/panel.json" <<'JSON'
{"schemaVersion":1,"panel":{"id":"6f9619ff-8b86-4011-b42d-000000000000","title":"More apps","items":[{"id":"6f9619ff-8b86-4011-b42d-000000000001","title":"One","url":"https://example.com/one","kind":"website"}]}}
JSON

source "$(dirname "$0")/service.sh"
start_service "$work/surveys.json" "$work/panel.json"

fails=0
"$probe" session --data "$work/data" --endpoint "$endpoint" --key project-key \
  choose usage,diagnostics submit flush surveys survey-shown flush promos export "$work/export.jsonl" delete \
  >"$work/steps.log" || { echo "the probe failed"; fails=1; }

# Receipts differ from run to run; everything else is fixed.
sed -E 's/Receipt: [^"]*/Receipt: R/' "$work/steps.log" >"$work/steps.actual"
cat >"$work/steps.expected" <<'LOG'
{"step":"choose","usage":true,"diagnostics":true,"collectionStatus":"Selected collection is enabled."}
{"step":"submit","submitted":true,"status":"Received. Receipt: R","pending":0}
{"step":"flush","queue":"Automatic queue: 0 pending · 0 expired · 0 dropped · 0 rejected","deletionPending":false}
{"step":"surveys","surveys":["survey-1"]}
{"step":"survey-shown","survey":"survey-1","collectionStatus":"Selected collection is enabled."}
{"step":"flush","queue":"Automatic queue: 0 pending · 0 expired · 0 dropped · 0 rejected","deletionPending":false}
{"step":"promos","panel":"6f9619ff-8b86-4011-b42d-000000000000","items":1}
{"step":"export","privacyStatus":"Installation export saved privately as JSON Lines. It lists the reports you sent with your recent activity; other feedback is anonymous."}
{"step":"delete","privacyStatus":"Remote installation data deleted. Automatic collection remains off. Reports you sent keep their message but are no longer linked to this installation.","deletionPending":false,"usage":false}
LOG
if ! diff -u "$work/steps.expected" "$work/steps.actual"; then
  echo "the probe's steps printed something else"
  fails=1
fi

stop_service
trap - EXIT
# Attachment ids are made by the session.
sed -E 's#/attachments/[0-9A-Fa-f-]{36}#/attachments/ID#' "$work/requests.log" >"$work/requests.actual"
cat >"$work/expected.log" <<'LOG'
POST /api/v1/attachments unsigned
PUT /api/v1/attachments/ID unsigned
POST /api/v1/attachments/ID/finalize unsigned
POST /api/v1/attachments unsigned
PUT /api/v1/attachments/ID unsigned
POST /api/v1/attachments/ID/finalize unsigned
POST /api/v1/feedback unsigned
POST /api/v1/installations verified
POST /api/v2/batch verified events=2 schema=2 source=native sdk=ok subject=installation distinct=installation queue=yes
GET /api/v2/surveys unsigned
POST /api/v2/batch verified events=1 schema=2 source=native sdk=ok subject=installation distinct=installation queue=yes reserved=$survey_shown
GET /api/v2/promos unsigned
POST /api/v1/installations/export verified
POST /api/v1/installations/export verified
POST /api/v1/installations/delete verified
LOG
if ! diff -u "$work/expected.log" "$work/requests.actual"; then
  echo "the service saw other requests than the session sent"
  fails=1
fi
exit $fails
