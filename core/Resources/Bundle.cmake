# The resource bundle "Zoetra_ZoetraCore.bundle": made once in the build tree and linked beside every
# executable that needs it, one of the places ZoetraResources probes.
set(ZT_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Zoetra_ZoetraCore.bundle CACHE INTERNAL "the build's resource bundle")

# Shaders/effects.json names every kernel entry point compiled into the library; the render device
# and the effects refuse to start without the entries they use.
set(ZT_KERNEL_ENTRIES
    zoetraLayerVertex
    zoetraLayerFragment
    zoetraBlendFragment
    zoetraFullscreenVertex
    zoetraFilterFragment
    zoetraSharpenFragment
    zoetraMaskFragment
    zoetraLightFragment
    zoetraCheckerboard
    zoetraScan
    zoetraSpray
    zoetraDropGlow)
list(JOIN ZT_KERNEL_ENTRIES "\",\n    \"" entries)
file(CONFIGURE OUTPUT ${ZT_BUNDLE_DIR}/Shaders/effects.json
     CONTENT "{\n  \"entries\": [\n    \"${entries}\"\n  ]\n}\n" @ONLY)

# Fonts and icons are fetched by scripts/install-deps.sh into this cache, outside the source tree.
if(DEFINED ENV{ZOETRA_ASSET_CACHE})
  set(zt_default_asset_cache $ENV{ZOETRA_ASSET_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(zt_default_asset_cache $ENV{XDG_CACHE_HOME}/zoetra/assets)
else()
  set(zt_default_asset_cache $ENV{HOME}/.cache/zoetra/assets)
endif()
set(ZOETRA_ASSET_CACHE ${zt_default_asset_cache} CACHE PATH "Folder of fetched fonts and icons")
# The copy runs again only when one of the files it copies changes, or the cache gains or loses one
# (the glob is checked at every build), so a warm build of a tree leaves the bundle alone.
set(zt_asset_globs)
foreach(folder ${ZOETRA_ASSET_CACHE}/Fonts ${ZOETRA_ASSET_CACHE}/Icons ${CMAKE_CURRENT_LIST_DIR}/Brand)
  list(APPEND zt_asset_globs ${folder}/*.ttf ${folder}/*.otf ${folder}/*.svg)
endforeach()
file(GLOB zt_asset_files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${zt_asset_globs})
set(zt_assets_stamp ${CMAKE_CURRENT_BINARY_DIR}/bundle_assets.stamp)
add_custom_command(OUTPUT ${zt_assets_stamp}
                   COMMAND ${CMAKE_COMMAND} -DASSET_CACHE=${ZOETRA_ASSET_CACHE} -DBUNDLE=${ZT_BUNDLE_DIR}
                           -DBRAND_SOURCE=${CMAKE_CURRENT_LIST_DIR}/Brand -P ${CMAKE_CURRENT_LIST_DIR}/CopyAssets.cmake
                   COMMAND ${CMAKE_COMMAND} -E touch ${zt_assets_stamp}
                   DEPENDS ${zt_asset_files} ${CMAKE_CURRENT_LIST_DIR}/CopyAssets.cmake
                   COMMENT "Resource bundle: fonts, icons and brand artwork" VERBATIM)
add_custom_target(zt_bundle_assets DEPENDS ${zt_assets_stamp})

# zt_bundle_beside(<target>): the bundle appears beside the target's executable.
function(zt_bundle_beside target)
  add_dependencies(${target} zt_bundle_assets)
  # Several targets of one folder link at once and each places the same link: losing that race to
  # another target is fine as long as the link is there.
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND sh -c "ln -sfn \"$1\" \"$2\" 2>/dev/null || test -L \"$2\"" sh ${ZT_BUNDLE_DIR}
                             $<TARGET_FILE_DIR:${target}>/Zoetra_ZoetraCore.bundle
                     VERBATIM)
endfunction()

# LUTs/<kind>.png: the filters' look tables, written at build time by a host tool from formulas in
# its source; never committed.
set(ZT_LOOK_TABLES sepia mono noir chrome fade instant process tonal transfer)
list(TRANSFORM ZT_LOOK_TABLES PREPEND ${ZT_BUNDLE_DIR}/LUTs/ OUTPUT_VARIABLE look_table_files)
list(TRANSFORM look_table_files APPEND .png)
add_executable(zt_look_tables ${CMAKE_CURRENT_SOURCE_DIR}/tools/look_tables.cpp)
target_link_libraries(zt_look_tables PRIVATE Qt6::Gui)
add_custom_command(OUTPUT ${look_table_files} COMMAND zt_look_tables ${ZT_BUNDLE_DIR}/LUTs DEPENDS zt_look_tables
                   COMMENT "Writing the look tables" VERBATIM)
add_custom_target(zt_look_table_files ALL DEPENDS ${look_table_files})
add_dependencies(ZoetraBase zt_look_table_files)

# Stickers/<category>/<name>.png: the built-in stickers, drawn at build time by a host tool.
set(ZT_BUILTIN_STICKERS Shapes/star Shapes/sparkle Shapes/heart Faces/smile Faces/wink)
list(TRANSFORM ZT_BUILTIN_STICKERS PREPEND ${ZT_BUNDLE_DIR}/Stickers/ OUTPUT_VARIABLE sticker_files)
list(TRANSFORM sticker_files APPEND .png)
add_executable(zt_builtin_stickers ${CMAKE_CURRENT_SOURCE_DIR}/tools/stickers.cpp)
target_link_libraries(zt_builtin_stickers PRIVATE Qt6::Gui)
add_custom_command(OUTPUT ${sticker_files} COMMAND zt_builtin_stickers ${ZT_BUNDLE_DIR}/Stickers
                   DEPENDS zt_builtin_stickers COMMENT "Drawing the built-in stickers" VERBATIM)
add_custom_target(zt_builtin_sticker_files ALL DEPENDS ${sticker_files})
add_dependencies(ZoetraBase zt_builtin_sticker_files)
