# Sourced by the session scripts: starts the fake service ($service) writing into $work, with any
# further arguments it takes, sets $endpoint, and stops the service on exit or by stop_service.
start_service() {
  "$service" "$work/port" "$work/requests.log" "$@" &
  service_pid=$!
  trap stop_service EXIT
  for _ in $(seq 1 500); do
    [[ -s "$work/port" ]] && break
    sleep 0.02
  done
  [[ -s "$work/port" ]] || { echo "the fake service wrote no port"; exit 1; }
  endpoint="http://127.0.0.1:$(cat "$work/port")"
}
stop_service() { kill -TERM "$service_pid" 2>/dev/null || true; wait "$service_pid" || true; }
