#!/usr/bin/env bash
# Fails when a tracked C or C++ source of the engine, the application library, the application or
# the SDK does not follow .clang-format, naming each such file. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/install-deps.sh)"; exit 1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z -- 'engine/*' 'core/*' 'app/*' 'sdk*/*'; }
else
  list() { find engine core app sdk* -type f -print0 2>/dev/null; }
fi

# clang-format names the file in each of its complaints; batches run in parallel.
bad=$(list | grep -zE '\.(c|cc|cpp|cxx|h|hh|hpp)$' |
  xargs -0 -r -n 16 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*clang-format.*$/\1/p' | sort -u) || true

if [ -n "$bad" ]; then
  echo "These sources do not follow .clang-format (run clang-format -i on them):"
  echo "$bad" | sed 's/^/  /'
  exit 1
fi
echo "every C and C++ source follows .clang-format"
