# Run at build time (cmake -P): fills the bundle's Fonts, Icons and Brand folders. Fonts and icons
# come from the set-up's asset cache and are simply absent when the cache is empty; the brand
# artwork is committed.
foreach(pair "${ASSET_CACHE}/Fonts|Fonts" "${ASSET_CACHE}/Icons|Icons" "${BRAND_SOURCE}|Brand")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(GLOB files LIST_DIRECTORIES false "${from}/*.ttf" "${from}/*.otf" "${from}/*.svg")
  if(files)
    file(MAKE_DIRECTORY "${BUNDLE}/${to}")
    foreach(file ${files})
      get_filename_component(name "${file}" NAME)
      # copy_if_different keeps timestamps still, so nothing downstream rebuilds.
      execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${file}" "${BUNDLE}/${to}/${name}")
    endforeach()
  endif()
endforeach()
