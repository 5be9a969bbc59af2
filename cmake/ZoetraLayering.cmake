# Fails when a source of the application library includes a header of a layer its own layer does not
# reach (the table and its order are in ZoetraLayers.cmake), a folder of the document model's layer
# that its own folder does not reach (the tiers there), or a file outside every layer (the
# application, the SDK, core/'s tests). Also, since those orders say nothing of them: two parts of
# the document model (the folders of App/Model/ that are no tier) that include each other, directly
# or through other parts; a folder of the tiers' own folder (App/) that is in no tier, both ways. An
# include through a macro that core/ defines as a header's name is judged as that header; one that
# core/ defines otherwise (with arguments) is named, since the check cannot follow it; a library's own
# (FT_FREETYPE_H) is the library's. A directive continued onto the next line is read joined, as the
# compiler reads it. Linking alone would not always catch it: a header may need
# nothing of its layer's library, and a shared library links with symbols left open.
# Script mode: cmake -DCORE_DIR=<core> [-DLAYER=<layer>] [-DSTAMP=<file>] -P ZoetraLayering.cmake
# checks the sources of <layer>, or of every layer when none is named.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ZoetraLayers.cmake)

# zt_include_target(<var> <quote> <header> <folder>): the file, relative to CORE_DIR, that
# `#include <quote><header>` in a source of <folder> reaches, found as the compiler finds it: a quoted
# header beside its source first, then either spelling through the include path (core/). "..:" and
# the path when the header climbs out of core/ that way, whether or not the file is there; empty when
# it is found in neither place, as the library's and the system's headers are.
function(zt_include_target var quote header folder)
  set(bases ${CORE_DIR})
  if(quote STREQUAL "\"")
    list(PREPEND bases ${folder})
  endif()
  # The first file that opens is the one the compiler reads; `..` climbs from the folder the path
  # names, which must be there, as the system resolves it.
  foreach(base ${bases})
    if(EXISTS ${base}/${header} AND NOT IS_DIRECTORY ${base}/${header})
      file(REAL_PATH ${base}/${header} found)
      file(RELATIVE_PATH relative ${CORE_DIR} ${found})
      if(relative MATCHES "^\\.\\./")
        set(${var} "..:${relative}" PARENT_SCOPE)
      else()
        set(${var} ${relative} PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
  # Found in neither: read as the compiler would first look for it. One that climbs out of core/
  # that way still means to leave it, and one that names a folder of core/ a layer of it.
  if(quote STREQUAL "\"" AND header MATCHES "^\\.\\.?/")
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE lexical)
  else()
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CORE_DIR} NORMALIZE OUTPUT_VARIABLE lexical)
  endif()
  file(RELATIVE_PATH relative ${CORE_DIR} ${lexical})
  zt_layer_of(layer ${relative})
  if(relative MATCHES "^\\.\\./")
    set(${var} "..:${relative}" PARENT_SCOPE)
  elseif(layer)
    set(${var} ${relative} PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# zt_part_of(<var> <path> <tier>): the part (App/Model/<folder>) that holds <path>, a file whose
# deepest tier is <tier>; empty for a file of a tier's own folder.
function(zt_part_of var path tier)
  set(found "")
  if(tier STREQUAL "App/Model" AND path MATCHES "^App/Model/([^/]+)/")
    set(found "App/Model/${CMAKE_MATCH_1}")
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# The folders the tiers divide (App): every folder in them must be a tier's.
set(tier_roots)
foreach(tier ${ZT_TIERS})
  string(REGEX REPLACE "/.*$" "" tier_root ${tier})
  list(APPEND tier_roots ${tier_root})
endforeach()
list(REMOVE_DUPLICATES tier_roots)
# zt_untiered(<var> <path>): the folder of <path> under a root the tiers divide that no tier holds
# (App/Recovery); empty when a tier holds it or no tier root does.
function(zt_untiered var path)
  set(found "")
  zt_deepest_folder(tier "${path}" ${ZT_TIERS})
  foreach(tier_root ${tier_roots})
    if(NOT tier AND path MATCHES "^${tier_root}/([^/]+)/")
      set(found "${tier_root}/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

if(LAYER)
  set(layers ${LAYER})
else()
  set(layers ${ZT_LAYERS})
endif()
# Every path compared below is the real one, whatever link CORE_DIR was named through.
file(REAL_PATH ${CORE_DIR} CORE_DIR)
# The macros core/ defines: ZT_MACRO_<name> holds the header a name stands for ("path" or <path>), or
# "?" for one defined otherwise.
file(GLOB_RECURSE everything ${CORE_DIR}/*.h ${CORE_DIR}/*.cpp)
foreach(source ${everything})
  file(STRINGS ${source} defines REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z_0-9]*")
  foreach(define ${defines})
    if(define MATCHES "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z_0-9]*)[ \t]+([\"<][^\">]+[\">])")
      set(ZT_MACRO_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(define MATCHES "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z_0-9]*)")
      set(ZT_MACRO_${CMAKE_MATCH_1} "?")
    endif()
  endforeach()
endforeach()
set(offending)
# Includes of one part by another, "<from>|<to>|<source>|<line>", and what each part includes.
set(part_includes)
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
    zt_deepest_folder(own_tier ${relative} ${ZT_TIERS})
    zt_reach(tier_reach "${own_tier}" ZT_TIER_ _REACHES)
    zt_part_of(own_part ${relative} "${own_tier}")
    zt_untiered(own_untiered ${relative})
    zt_include_lines(includes ${source})
    get_filename_component(folder ${source} DIRECTORY)
    foreach(line ${includes})
      set(spelled "${line}")
      if(line MATCHES "^#[ \t]*include[ \t]*([A-Za-z_][A-Za-z_0-9]*)")
        set(macro "${ZT_MACRO_${CMAKE_MATCH_1}}")
        if(NOT macro)
          continue()  # a library's (FT_FREETYPE_H)
        elseif(macro STREQUAL "?" OR NOT line MATCHES "^#[ \t]*include[ \t]*[A-Za-z_0-9]+[ \t]*($|//|/\\*)")
          list(APPEND offending "  ${relative}: ${line}   (an include through a macro, which the check cannot follow)")
          continue()
        endif()
        set(spelled "#include ${macro}")
      endif()
      if(NOT spelled MATCHES "^#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
        list(APPEND offending "  ${relative}: ${line}   (an include the check cannot read)")
        continue()
      endif()
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*$" "\\1" quote "${spelled}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*$" "\\2" header "${spelled}")
      zt_include_target(target ${quote} "${header}" ${folder})
      if(NOT target)
        continue()  # a library's or the system's (<vector>, <QWidget>, <zoetra_engine.h>)
      endif()
      if(target MATCHES "^\\.\\.:")
        # The application, the SDK and anything else beside core/ build on the library, not under it.
        list(APPEND offending "  ${relative}: ${line}   (leaves core/)")
        continue()
      endif()
      zt_layer_of(target_layer ${target})
      zt_deepest_folder(target_tier ${target} ${ZT_TIERS})
      zt_untiered(target_untiered ${target})
      if(NOT target_layer)
        # core/'s tests, benchmarks and tools link the library; no layer of it may need them.
        list(APPEND offending "  ${relative}: ${line}   (in no layer of core/)")
      elseif(NOT target_layer IN_LIST reach)
        list(APPEND offending "  ${relative}: ${line}   (${layer} does not reach ${target_layer})")
      elseif(own_untiered AND (target_tier OR target_untiered))
        list(APPEND offending "  ${relative}: ${line}   (${own_untiered}/ is in no tier)")
      elseif(target_untiered AND own_tier)
        list(APPEND offending "  ${relative}: ${line}   (${target_untiered}/ is in no tier)")
      elseif(own_tier AND target_tier AND NOT target_tier IN_LIST tier_reach)
        list(APPEND offending "  ${relative}: ${line}   (${own_tier}/ does not reach ${target_tier}/)")
      else()
        zt_part_of(target_part ${target} "${target_tier}")
        if(own_part AND target_part AND NOT own_part STREQUAL target_part)
          list(APPEND part_includes "${own_part}|${target_part}|${relative}|${line}")
          list(APPEND ZT_PART_${own_part}_INCLUDES ${target_part})
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
# Parts have no order among themselves, but no two may lean on each other: an include of a part that
# leads back to the including one is named.
foreach(entry ${part_includes})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 from)
  list(GET fields 1 to)
  list(GET fields 2 relative)
  list(GET fields 3 line)
  zt_reach(back ${to} ZT_PART_ _INCLUDES)
  if(from IN_LIST back)
    list(APPEND offending "  ${relative}: ${line}   (${to}/ leads back to ${from}/)")
  endif()
endforeach()
if(offending)
  list(JOIN offending "\n" listing)
  message(FATAL_ERROR "Includes of layers the including layer does not depend on, or of folders of the "
                      "document model its folder does not reach (cmake/ZoetraLayers.cmake gives both "
                      "orders), or of files outside every layer, of parts that lead back to the "
                      "including one, from or into a folder in no tier, or through a macro; move the "
                      "shared part down, hand the higher one a seam, or give the folder its tier:\n${listing}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
