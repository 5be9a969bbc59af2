# Fails when a source of ZoetraCore includes a header of the widget folders (the design system's
# controls and the views): the model, rendering and export build and run without QtWidgets, and a
# widget header that happens to need none of it would otherwise slip in unnoticed.
# Script mode: cmake -DCORE_DIR=<core> -DSTAMP=<file> -P ZoetraLayering.cmake
set(core_folders Base App Engine Render Playback Export Capture Media DesignSystem Integration Diagnostics Resources)
set(offending)
foreach(folder ${core_folders})
  file(GLOB_RECURSE sources ${CORE_DIR}/${folder}/*.cpp ${CORE_DIR}/${folder}/*.h)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${CORE_DIR} ${source})
    if(relative MATCHES "^DesignSystem/Components/")
      continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(Views|DesignSystem/Components)/")
    foreach(line ${includes})
      string(STRIP "${line}" line)
      list(APPEND offending "  ${relative}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offending)
  list(JOIN offending "\n" listing)
  message(FATAL_ERROR "The application library includes widget headers; move the code to Views/ or "
                      "the shared part out of the widget folders:\n${listing}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
