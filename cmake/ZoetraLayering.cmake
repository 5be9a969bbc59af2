# Fails when a source of the application library includes a header of a layer its own layer does not
# reach (the table and its order are in ZoetraLayers.cmake), or a file by a path that leads out of
# every layer (the application, the SDK, core/'s tests). Linking alone would not always catch it:
# a header may need nothing of its layer's library, and a shared library links with symbols left open.
# Script mode: cmake -DCORE_DIR=<core> [-DLAYER=<layer>] [-DSTAMP=<file>] -P ZoetraLayering.cmake
# checks the sources of <layer>, or of every layer when none is named.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ZoetraLayers.cmake)

if(LAYER)
  set(layers ${LAYER})
else()
  set(layers ${ZT_LAYERS})
endif()
set(offending)
foreach(layer ${layers})
  zt_layer_reach(reach ${layer})
  set(globs)
  foreach(folder ${ZT_LAYER_${layer}_FOLDERS})
    list(APPEND globs ${CORE_DIR}/${folder}/*.cpp ${CORE_DIR}/${folder}/*.h)
  endforeach()
  file(GLOB_RECURSE sources ${globs})
  list(SORT sources)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${CORE_DIR} ${source})
    zt_layer_of(own ${relative})
    if(NOT own STREQUAL layer)
      continue()  # a folder of a layer inside this one's
    endif()
    # Both spellings reach a layer's header through the include path, and a path relative to the
    # source reaches it from its folder: each is read as the compiler finds it.
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    get_filename_component(folder ${source} DIRECTORY)
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*$" "\\1" quote "${line}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*$" "\\2" header "${line}")
      if(NOT header MATCHES "/")
        continue()  # a header beside its source, or a library's (<vector>, <QWidget>)
      endif()
      # A quoted include is looked for beside its source first; one that climbs out of the folder
      # is the same file whether it exists in this tree or not.
      set(resolved_beside FALSE)
      if(quote STREQUAL "\"" AND (header MATCHES "^\\.\\.?/" OR EXISTS ${folder}/${header}))
        cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE beside)
        file(RELATIVE_PATH header ${CORE_DIR} ${beside})
        set(resolved_beside TRUE)
      else()
        cmake_path(SET header NORMALIZE "${header}")
      endif()
      zt_layer_of(target_layer ${header})
      string(STRIP "${line}" line)
      if(target_layer AND NOT target_layer IN_LIST reach)
        list(APPEND offending "  ${relative}: ${line}   (${layer} does not reach ${target_layer})")
      elseif(resolved_beside AND header MATCHES "^\\.\\./")
        # The application, the SDK and anything else beside core/ build on the library, not under it.
        list(APPEND offending "  ${relative}: ${line}   (leaves core/)")
      elseif(resolved_beside AND NOT target_layer)
        # core/'s tests, benchmarks and tools link the library; no layer of it may need them.
        list(APPEND offending "  ${relative}: ${line}   (in no layer of core/)")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offending)
  list(JOIN offending "\n" listing)
  message(FATAL_ERROR "Includes of layers the including layer does not depend on (cmake/ZoetraLayers.cmake "
                      "gives the order), or of files outside every layer; move the shared part down or hand "
                      "the higher layer a seam:\n${listing}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
