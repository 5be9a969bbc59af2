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

# build/release: what ships (the application, its tools and the benchmarks), optimised by gcc,
# without the tests' hooks.
zt_release_options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOETRA_TESTS=OFF -DZOETRA_BENCH=ON
  "${zt_werror[@]}" "${zt_lean_debug[@]}" "${zt_levers[@]}")
