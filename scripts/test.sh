#!/usr/bin/env bash
# The test command: installs what is missing, checks the formatting, builds everything and runs every
# test: the normal build of what ships (the application, its tools and the benchmarks) with a check of
# the executable's measurement runs, the tests labelled tsan under ThreadSanitizer, and every test
# under AddressSanitizer/UndefinedBehaviorSanitizer in the tree that also runs each fuzz target for a
# short fixed time.
# Tests labelled xvfb run one at a time on an Xvfb of this script's own, those labelled waits one at a
# time without a display, and those labelled wayland one at a time each on a headless Wayland desktop
# it starts for itself (scripts/wayland/run-test.sh); meanwhile the others run in parallel without a
# display. Ends with what
# each tree cost to build (scripts/build-cost.sh).
# ZOETRA_JOBS sets how many compiles and tests run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${ZOETRA_JOBS:-$(nproc)}
# ccache keys on paths relative to the checkout, so a fresh clone in another folder still finds
# the objects an earlier run compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Three build trees share the cache; the default 5 GB would evict one while another builds.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

scripts/install-deps.sh

section() { printf '\n==== %s ====\n' "$*"; }
# on_huge_page_heap <command>...: runs a build whose compilers take their memory from the C library's
# malloc with that heap on huge pages, where the system grants them on request (clang faulted a
# quarter to a third as often and spent about a tenth less CPU per unit, for the same objects).
on_huge_page_heap() { GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1" "$@"; }

# The trees' options, shared with the run command.
source scripts/build-options.sh

if [ ! -e build/sanitizers/build.ninja ]; then
  echo "Building the two sanitizer trees for the first time: the whole command takes about 32 minutes on two cores, tests included, and up to 55 on a machine busy with other work (later runs compile only what changed)."
fi

section "format"
# First, since they take seconds: every tracked C and C++ source follows .clang-format, and no
# co_await expression builds a temporary with a destructor, which gcc 12 destroys twice (the check's
# own cases first): code must not lean on one compiler's lifetimes.
scripts/check-format.sh
python3 scripts/check_coroutine_temporaries_test.py
scripts/check-coroutine-temporaries.py
# And the judge of skips on CI (run_tests) against its own cases.
scripts/ci_capable_skips_test.sh

# One Xvfb for the whole run, never reset between clients (a test connecting while the server resets
# after the previous one left would be dropped). It picks a display number no other server holds and
# writes it once it accepts clients; it is stopped by its process id however the run ends.
work=$(mktemp -d)
xvfb_pid=
release_tests=
side_lanes=()
declare -A configuring=()
stop() {
  local group
  for group in "$release_tests" "${side_lanes[@]}" "${configuring[@]}"; do
    if [ -n "$group" ]; then
      kill -- -"$group" 2>/dev/null || true
      wait "$group" 2>/dev/null || true
    fi
  done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r display_number <"$work/display" || true
if [ -z "${display_number:-}" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
xvfb_display=":$display_number"

# skip_reasons <tree>: ctest lists a skipped test without its output; this prints what each skipped
# test of the tree's last ctest run gave as its reason.
skip_reasons() {
  awk '
    /^[0-9]+\/[0-9]+ Testing: / { name = substr($0, index($0, "Testing: ") + 9); reason = ""; grab = 0; next }
    grab { grab = 0; if ($0 !~ /^\[  SKIPPED \]/) reason = $0; next }
    /: Skipped$/ { grab = 1; next }
    /needs an X display|needs a Wayland desktop/ && reason == "" { reason = $0 }
    /^Skip regular expression found/ {
      if (!heading++) print "Why they did not run:"
      print "  " name ": " (reason == "" ? "(the test gave no reason)" : reason)
    }' "$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

# configure_meanwhile <tree> <cmake arguments>...: configures the tree in the background while the
# command goes on, where the work beside it leaves a core free: a configure keeps one core busy for
# about fifteen seconds. Beside a build it saved nothing (the build of what ships took as much longer
# as the ThreadSanitizer tree's configure took). Its own process group, so that a run ending early
# stops it.
configure_meanwhile() {
  local tree=$1
  shift
  setsid cmake -S . -B "$tree" "$@" >"$work/configure-$(basename "$tree").log" 2>&1 &
  configuring[$tree]=$!
}
# configured <tree>: waits for the tree's configure, prints what it printed, and fails as it did.
configured() {
  local status=0
  wait "${configuring[$1]}" || status=$?
  unset "configuring[$1]"
  cat "$work/configure-$(basename "$1").log"
  return "$status"
}

# run_tests <tree> <ctest arguments>...: the tests without the xvfb, waits or wayland label in parallel
# and without a display, and meanwhile, when the arguments leave any, lanes beside them that each run
# their tests one at a time: those labelled xvfb on the Xvfb, those labelled waits without a display,
# those labelled wayland on desktops of their own.
# Both mostly wait on the X server or on the executables they start: in the parallel run the three
# harness executables held one of two slots for about six of its ten minutes while using about half
# a core, and those labelled xvfb, run after the others, left one of two cores idle for nearly two
# minutes. Each lane runs from a folder of its own whose test file only includes the tree's, so that
# each ctest writes its own log (skip_reasons reads it); each test still runs in its folder of the
# tree. A lane's run has a process group of its own, so that a run ending early stops it with the
# executables it started.
run_tests() {
  local tree=$1
  shift
  local label listed side display status=0
  local -a sides=()
  side_lanes=()
  for label in xvfb waits wayland; do
    listed=$(cd "$tree" && ctest -N -L "^$label\$" "$@")
    if grep -qx 'Total Tests: 0' <<<"$listed"; then
      continue
    fi
    side="$work/$label-$(basename "$tree")"
    mkdir -p "$side"
    printf 'subdirs("%s")\n' "$root/$tree" >"$side/CTestTestfile.cmake"
    display=
    if [ "$label" = xvfb ]; then
      display=$xvfb_display
    fi
    setsid bash -c 'cd "$1" && if [ -n "$2" ]; then export DISPLAY="$2"; else unset DISPLAY WAYLAND_DISPLAY; fi
      exec ctest --output-on-failure -L "^$3\$" "${@:4}"' run_lane "$side" "$display" "$label" "$@" >"$side.log" 2>&1 &
    side_lanes+=($!)
    sides+=("$label:$side")
  done
  (cd "$tree" && env -u DISPLAY -u WAYLAND_DISPLAY ctest -j "$jobs" --output-on-failure -LE '^(xvfb|waits|wayland)$' "$@")
  skip_reasons "$tree"
  local pid entry
  local -a logs=("$tree/Testing/Temporary/LastTest.log")
  for pid in "${side_lanes[@]}"; do
    wait "$pid" || status=$?
  done
  side_lanes=()
  for entry in "${sides[@]}"; do
    label=${entry%%:*}
    side=${entry#*:}
    if [ "$label" = xvfb ]; then
      printf '\nThe tests labelled xvfb, one at a time on the Xvfb:\n'
    elif [ "$label" = wayland ]; then
      printf '\nThe tests labelled wayland, one at a time on headless Wayland desktops:\n'
    else
      printf '\nThe tests labelled waits, one at a time beside the others:\n'
    fi
    cat "$side.log"
    skip_reasons "$side"
    logs+=("$side/Testing/Temporary/LastTest.log")
  done
  # On CI a test that skipped for want of what the machine has (a Wayland desktop, namespaces, a
  # mount, a file-size limit) fails the run with its reason: skipped, it left the run green untested.
  if [ -n "${CI:-}" ] && ! scripts/ci-capable-skips.sh "${logs[@]}"; then
    status=1
  fi
  return "$status"
}

section "build what ships, and the benchmarks (RelWithDebInfo)"
# The tests build and run once, in the sanitizer tree below, which checks more in each of them:
# building and running them here as well took about a quarter of the whole command's time on two
# cores. This tree is the application as a person gets it: optimised by clang, the compiler of the
# two sanitized trees below (scripts/build-options.sh says why), without the tests' hooks, every
# warning fatal. Its tests check the executable's measurement runs, whose figures
# are read from this tree, and the application as `cmake --install` installs it.
cmake -S . -B build/release "${zt_release_options[@]}"
cmake --build build/release -j "$jobs"
# That test mostly waits on the executable's timers: it runs while the next tree configures and
# builds, and what it printed follows that build. It has a process group of its own, so that a run
# ending early stops it with the executables it started.
setsid bash -c 'cd build/release && exec env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure --timeout 600' \
  >"$work/release-tests.log" 2>&1 &
release_tests=$!

section "tests labelled tsan under ThreadSanitizer"
# Only the labelled executables (the target tsan_tests) and the layers they link are built here. Each
# case of an executable with Qt runs in a process of its own: Qt is not instrumented, and the threads
# of its global pool, kept from one case to the next, touch Qt's own data under Qt's locks, which
# ThreadSanitizer reads as races. The SDK's executables, without Qt, run whole.
# clang builds this tree, on the same huge-page heap as the sanitizer tree below: at the same levels
# the whole tree cost about 830 step-seconds against gcc's 1,190, mostly in the tests' own code
# (the batch of the render sources' tests 3.6 s against 15.0), and its tests pass under clang's runtime with
# the same options and suppressions.
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOETRA_TSAN=ON -DZOETRA_TESTS=ON \
  -DZOETRA_TEST_EACH_CASE=ON "${zt_werror[@]}" "${zt_sanitized_level[@]}" "${zt_levers[@]}" "${zt_sanitized_batches[@]}"
on_huge_page_heap cmake --build build/tsan -j "$jobs" --target tsan_tests
release_status=0
wait "$release_tests" || release_status=$?
release_tests=
section "the measurement runs of build/release"
cat "$work/release-tests.log"
if [ "$release_status" -ne 0 ]; then
  exit "$release_status"
fi
section "the tests labelled tsan, run under ThreadSanitizer"
# No compiles run beside them although they keep two cores only about four fifths busy: in the
# background while fourteen of the next tree's batches compiled at a lower priority, the pair took as
# long as one after the other (289 and 295 s against 136 + 150 s): each slowed the other by the idle
# time it took. The next tree's configure does run meanwhile: in a fresh clone's run it took no time of
# its own (15 s when it ran after them).
# A time-out bounds one test executable with all its cases, the longest of which run for a minute or two.
# Copies and frees that Qt and the other uninstrumented libraries make through the C library are not
# checked: they are ordered by those libraries' own locks, which ThreadSanitizer cannot see (two of Qt's
# pool threads moving a list Qt allocated looked like a race). The project's own accesses still are.
#
# The next tree: one clang tree serves the whole test suite and the fuzz targets, so the libraries compile once for
# both; -O1 keeps the sanitized compiles cheap and the runs fast enough (the tests' own code and the
# layers that mostly wait on Qt, timers and sockets are not optimised at all here:
# zt_test_optimisation and zt_unoptimised_when_sanitized say why). No benchmarks here. Of the
# precompiled headers only the unoptimised libraries' that pay (zt_precompile_unoptimised) and the
# widget tests' one: with it a batch of widget tests compiled in about three quarters of the time
# (17-23 s against 25-27 s; the header itself took 7-8 s), while a batch of the other kinds compiled
# as fast or faster without theirs, and each of those cost 6-9 s to make.
# Leaks are reported, except those inside system libraries the tests only load (scripts/lsan-system.supp).
# Each fuzz target runs ten seconds from its seed corpus (the build's default is twenty): a run here
# checks that the seeds and their near mutations pass; deeper faults take hours of fuzzing, not ten
# more seconds, and that is done by hand (ZOETRA_FUZZ_SECONDS).
CC=clang CXX=clang++ configure_meanwhile build/sanitizers -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOETRA_TESTS=ON \
  -DZOETRA_BENCH=OFF -DZOETRA_SANITIZE=ON -DZOETRA_FUZZ=ON -DZOETRA_FUZZ_SECONDS="${ZOETRA_FUZZ_SECONDS:-10}" "${zt_werror[@]}" \
  "${zt_sanitized_level[@]}" "${zt_levers[@]}" "${zt_sanitized_batches[@]}" -DZOETRA_PCH=OFF -DZOETRA_PCH_WIDGET_TESTS=ON
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions="$root/scripts/tsan-uninstrumented.supp" \
  run_tests build/tsan -L tsan --timeout 600

section "everything under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets"
configured build/sanitizers
# The compiles only: the runs below keep their allocators as they are.
on_huge_page_heap cmake --build build/sanitizers -j "$jobs"
# No coroutine takes a parameter by reference, nor is a lambda with captures: tasks start eagerly, and
# what a reference names may be gone at the first suspension, whatever the compiler. clang-tidy reads
# the sources that hold coroutines, the tests' included, with this tree's compile commands and the
# code it generated (scripts/check-coroutine-parameters.py says how it keeps that cheap). Debian 12's
# clang-tidy-19: the check is missing from 15, and 16's names every reference parameter of a lambda
# written inside a coroutine too.
python3 scripts/check-coroutine-parameters.py build/sanitizers "$jobs"
# What the C library's allocator keeps or gives back over a process's recordings is read from the
# shipping executable built above: the sanitized one allocates through the sanitizer's own.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$root/scripts/lsan-system.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 ZOETRA_SHIPPING_EXECUTABLE="$root/build/release/app/zoetra" \
  run_tests build/sanitizers --timeout 900

section "build cost"
scripts/build-cost.sh build/release build/tsan build/sanitizers

section "all tests passed"
