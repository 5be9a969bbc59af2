#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs every test: the normal
# build, the engine under AddressSanitizer/UndefinedBehaviorSanitizer, and each fuzz target for a
# short fixed time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
# ccache keys on paths relative to the checkout, so a fresh clone in another folder still finds
# the objects an earlier run compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Four build trees share the cache; the default 5 GB would evict one while another builds.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

scripts/install-deps.sh

section() { printf '\n==== %s ====\n' "$*"; }

section "format"
# First, since it takes seconds: every tracked C and C++ source follows .clang-format.
scripts/check-format.sh

section "build and test (RelWithDebInfo)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOETRA_TESTS=ON -DZOETRA_BENCH=ON
cmake --build build/release -j "$jobs"
(cd build/release && ctest -j "$jobs" --output-on-failure --timeout 900)

section "engine bridge, usage sink, motion switch, SDK transport, client and model downloads, render pool, image textures and video preview under ThreadSanitizer"
# The bridge's handles are called from several threads (locked projects and decoders, encoder
# sessions cancelled from elsewhere), the usage sink takes failures from export threads while
# the main thread notes events, animations on any thread ask whether to reduce motion while it
# is switched, the SDK transport hands requests from any thread to its worker, the render
# device's row-band pool and one-time start are shared by every renderer thread, two spool drains
# on two threads record into one telemetry client, flushes and privacy actions share or stop one
# delivery, an attachment upload is stopped from another thread, the SDK's collection chain runs
# client work on its worker while the main thread captures and drains, the image texture cache serves the preview and
# the exporters from their threads at once, the preview's video source decodes on a thread of its
# own while the main thread seeks, plays and releases it, a model install runs two file fetches
# that share one progress counter and one link refresh, the defaults store and executors are used
# from several threads, coroutine tasks resume on the main executor from pool threads, timers and
# stops, and the session facade's flows await client calls on its pool; only these test executables
# are built here.
tsan_tests=(core/tests/Engine/bridge_project_test core/tests/Engine/bridge_decoder_test
  core/tests/Engine/bridge_encoder_test core/tests/Integration/usage_sink_test
  core/tests/DesignSystem/motion_threads_test sdk/tests/Transport/beaconry_transport_test
  core/tests/Render/render_device_test sdk/tests/Client/beaconry_client_test
  sdk/tests/Feedback/beaconry_feedback_test
  core/tests/Playback/video_preview_test core/tests/Render/render_sources_test
  sdk/tests/Analytics/beaconry_analytics_test sdk/tests/ModelCatalog/beaconry_model_catalog_test
  sdk/tests/Host/beaconry_host_test sdk/tests/Session/beaconry_session_test)
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOETRA_TSAN=ON -DZOETRA_TESTS=ON
cmake --build build/tsan -j "$jobs" --target "${tsan_tests[@]##*/}"
for t in "${tsan_tests[@]}"; do
  QT_QPA_PLATFORM=offscreen \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$PWD/scripts/tsan-uninstrumented.supp" \
    "build/tsan/$t" --gtest_brief=1
done

section "engine under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOETRA_ENGINE_ONLY=ON -DZOETRA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
cmake --build build/asan -j "$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j "$jobs" --output-on-failure --timeout 1800)

section "fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZOETRA_FUZZ=ON -DZOETRA_FUZZ_SECONDS="${ZOETRA_FUZZ_SECONDS:-20}"
cmake --build build/fuzz -j "$jobs"
(cd build/fuzz && ctest -j "$jobs" --output-on-failure)

section "all tests passed"
