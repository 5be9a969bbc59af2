# The build trees' CMake options, read (sourced) by the run command and the test command, so that
# the run command's build/release is the very tree the test command builds next and the test command
# compiles only what the run command did not.

# Every tree the test command builds fails on a warning. Line tables (-g1) are all a sanitizer report
# or a backtrace reads; full debug information roughly doubles what each compile writes.
zt_werror=(-DZOETRA_WERROR=ON)
zt_lean_debug=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# The sanitized trees compile at -O1: with gcc a quarter less compiling of the libraries than -O2,
# and their runs spend their time in the sanitizers' checks either way.
zt_sanitized_level=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
# The trees parse GoogleTest, Qt and nlohmann-json once per kind of test instead of once per test
# source, compile the test executables and the large libraries in batches of sources, link with mold,
# and link the test executables against shared builds of the project's libraries (a static copy in
# each took about 4 GB of disk per tree).
zt_levers=(-DZOETRA_PCH=ON -DZOETRA_UNITY_TESTS=ON -DZOETRA_UNITY_LIBRARIES=ON -DZOETRA_MOLD=ON -DZOETRA_SHARED_LIBRARIES=ON)
# The two sanitized trees compile sixteen sources to a batch, libraries and tests alike, where eight
# parsed the same Qt, standard and JSON headers twice as often: two batches of a library merged into
# one cost a tenth to a fifth less (the model library 36.6 CPU-s against 46.7, the SDK 54.0 against
# 59.7). The application's own tree keeps eight, with which the run command's build was measured.
zt_sanitized_batches=(-DZOETRA_UNITY_LIBRARY_BATCH=16 -DZOETRA_UNITY_BATCH=16)

# build/release: what ships (the application, its tools and the benchmarks), optimised by clang,
# without the tests' hooks, every warning fatal.
# clang, the compiler of the ThreadSanitizer and AddressSanitizer/UndefinedBehaviorSanitizer trees, so
# that what ships is compiled as what those runs check. gcc 12 lowers coroutines differently: it
# destroyed temporaries of co_await expressions twice, which twice crashed only the gcc-built
# application (a Wayland recording ended by its limit, a failed open) while every sanitized test passed.
# Measured against gcc 12 with the same options, run alternately on a machine loaded 30 to 57 on
# eight cores (CPU time, medians of three; clang/gcc): the compositor and effects mostly faster (a
# 1080p scene 1.06, its preview 0.79, a 3840-to-480 Lanczos scale 0.63, effects 0.65-0.83); the
# engine mixed (palette building 0.86, GIF decoding 0.91, layer evaluation 0.99, dithering 0.83-1.06,
# histograms 1.09, LZW encoding 1.28 in time and 1.11 in instructions under callgrind, a frame's push
# 1.19 in time but 0.89 in instructions); the export benchmarks faster (a 10 s GIF at 480x270 0.88, a
# 10 s 1080p30 MP4 0.97); compiling cold, in CPU-seconds per translation unit, 0.77-0.88 for the
# large batches of the libraries and 1.19-1.27 for single engine sources.
# A tree configured by gcc before is configured again from scratch (CMake deletes its cache).
zt_release_compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
zt_release_options=(-G Ninja "${zt_release_compiler[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOETRA_TESTS=OFF
  -DZOETRA_BENCH=ON "${zt_werror[@]}" "${zt_lean_debug[@]}" "${zt_levers[@]}")
