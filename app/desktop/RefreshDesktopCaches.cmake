# Run by `cmake --install` (cmake -P) after the desktop files: a file manager and the menus learn of
# the new entry, project type and icon only from their caches. An install into DESTDIR is staged for
# a package, whose own triggers do this where it is unpacked. The caches are the desktop's, made
# from every application's files, so they are not the install's to list or remove; running the same
# commands after removing the files drops Zoetra's entries from them.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(share "${prefix}/${ZT_DATADIR}")
find_program(update_mime update-mime-database)
find_program(update_desktop update-desktop-database)
find_program(update_icons gtk-update-icon-cache)
if(update_mime)
  execute_process(COMMAND "${update_mime}" "${share}/mime" OUTPUT_QUIET ERROR_QUIET)
endif()
if(update_desktop)
  execute_process(COMMAND "${update_desktop}" "${share}/applications" OUTPUT_QUIET ERROR_QUIET)
endif()
# Only a theme folder that has its index holds a cache; the icon is found by name without one.
if(update_icons AND EXISTS "${share}/icons/hicolor/index.theme")
  execute_process(COMMAND "${update_icons}" -q -t "${share}/icons/hicolor" OUTPUT_QUIET ERROR_QUIET)
endif()
