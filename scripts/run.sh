#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)"
if [ -x build/release/app/zoetra ]; then
  exec build/release/app/zoetra "$@"
fi
echo "Built the engine and its libraries in build/release; the application itself is not built yet."
