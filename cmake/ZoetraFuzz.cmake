# zoetra_fuzz_targets(<library> [INSTRUMENT <library>...] [ENV <VAR=value>...]): every *_fuzz.cpp of the
# calling folder becomes a libFuzzer executable linked with <library>, and a CTest that runs it briefly
# from its seed corpus (corpus/<name>) for ZOETRA_FUZZ_SECONDS, with the given environment. <library>,
# or the libraries INSTRUMENT names when it gathers others, gets the fuzzer's coverage
# instrumentation, which guides the fuzzer through it; the tests that link it only carry the counters
# along. The target `fuzz_targets` builds every such executable and only what they link.
set(ZOETRA_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under CTest")

function(zoetra_fuzz_targets library)
  cmake_parse_arguments(PARSE_ARGV 1 fuzz "" "" "ENV;INSTRUMENT")
  if(NOT fuzz_INSTRUMENT)
    set(fuzz_INSTRUMENT ${library})
  endif()
  foreach(instrumented ${fuzz_INSTRUMENT})
    target_compile_options(${instrumented} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
  foreach(source ${fuzz_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${library})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ZT_FUZZ_TARGETS ${name})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    if(NOT EXISTS ${corpus})
      set(corpus "")
    endif()
    set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${name})
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 ${fuzz_ENV}
                     $<TARGET_FILE:${name}> -max_total_time=${ZOETRA_FUZZ_SECONDS} -rss_limit_mb=2048
                     -timeout=10 -print_final_stats=1 ${work} ${corpus})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    file(MAKE_DIRECTORY ${work})
  endforeach()
endfunction()
