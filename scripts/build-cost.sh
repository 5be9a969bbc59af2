#!/usr/bin/env bash
# Prints what the build trees cost: for each tree, the seconds its last build of every step took
# (ninja's log; one compile or link is one process, so these are close to CPU-seconds on a machine
# that is not overloaded), and the ten most expensive translation units over all the trees.
# A step that was a ccache hit counts as the moment the hit took, so a warm build shows what it
# really cost; a cold build (CCACHE_DISABLE=1) shows the full price.
#   scripts/build-cost.sh               every build/*/ tree with a ninja log
#   scripts/build-cost.sh build/asan    the trees named
set -euo pipefail
cd "$(dirname "$0")/.."

trees=("$@")
if [ ${#trees[@]} -eq 0 ]; then
  for log in build/*/.ninja_log; do
    [ -e "$log" ] && trees+=("$(dirname "$log")")
  done
fi
if [ ${#trees[@]} -eq 0 ]; then
  echo "No build tree with a ninja log under build/." >&2
  exit 1
fi

# One line per tree and step: tree, seconds, output. A later build of the same output replaces the
# earlier one, as in ninja's own reading of its log. Outputs the tree no longer builds (a tree
# configured again without its tests, say) keep their lines in the log and are left out here.
steps=$(for tree in "${trees[@]}"; do
  log=$tree/.ninja_log
  [ -e "$log" ] || { echo "No ninja log in $tree" >&2; continue; }
  awk -v tree="$tree" -F'\t' '
    FILENAME == ARGV[1] { if ($0 != "") { live[$0] = 1; known = 1 }; next }
    /^#/ { next }
    !known || ($4 in live) { seconds[$4] = ($2 - $1) / 1000 }
    END { for (output in seconds) printf "%s\t%.2f\t%s\n", tree, seconds[output], output }' \
    <(ninja -C "$tree" -t targets all 2>/dev/null | sed 's/: [^:]*$//') "$log"
done)

printf '%-16s %8s %12s %12s\n' tree steps CPU-seconds "on 2 cores"
printf '%s\n' "$steps" | awk -F'\t' '
  { total[$1] += $2; count[$1]++ }
  END { for (tree in total) printf "%-16s %8d %12.0f %8.1f min\n", tree, count[tree], total[tree], total[tree] / 2 / 60 }' |
  sort
printf '%s\n' "$steps" | awk -F'\t' '
  { sum += $2 }
  END { printf "%-16s %8s %12.0f %8.1f min\n", "all", "", sum, sum / 2 / 60 }'
echo
echo "The ten most expensive translation units:"
printf '%s\n' "$steps" | awk -F'\t' '$3 ~ /\.o$/' | sort -t$'\t' -k2,2 -g -r |
  awk -F'\t' 'NR <= 10 { printf "%8.1f s  %-14s %s\n", $2, $1, $3 }'
