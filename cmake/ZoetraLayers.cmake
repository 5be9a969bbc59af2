# The application library's layers, lowest first: each a library built from its folders under core/,
# linking the layers it names and, through them, every layer below those. A source may include only
# headers of its own layer and of the layers it reaches this way (ZoetraLayering.cmake checks it at
# build time). A folder inside another layer's folder (DesignSystem/Components) is a layer of its own.
#
# ZoetraBase          Base/ Resources/: errors and their user texts, pools and tasks posted back to the
#                     main thread, content types, atomic writes, the application's surroundings (data
#                     folders, defaults and the settings store, environment, workspace, data move),
#                     the file chooser's seams and the resource bundle's lookup.
# ZoetraEngineBridge  Engine/: the engine's project, snapshot readers, GIF encoder session and decoder,
#                     seen through the C interface.
# ZoetraIntegration   Integration/: the event sink and its catalogue, search-use notes, the shell
#                     integration, and the automation harness's hooks that the widget layer fills.
# ZoetraMedia         Media/: media assets and their readers, decoders and frame conversion, the pixel
#                     memory they decode into, thumbnails, stickers, drops and the fixture movies.
# ZoetraRender        Render/: the CPU compositor, its kernels, layer sources and effects, text and
#                     fonts, filters, and the shader library's loader.
# ZoetraExport        Export/: the exporters (GIF, movie, image sequence) and the choice of one by format,
#                     the export request, presets, receipts, the frame renderer and the preview quantiser.
# ZoetraCapture       Capture/: screen and camera recording, the coordinator and its settings.
# ZoetraPlayback      Playback/: the preview controller, its frame cache and the video preview source.
# ZoetraModel         App/: the document model (Model/), documents and their router (Document/), the
#                     edit logic (Edits/) and the preferences (Shell/).
# ZoetraDesignSystem  DesignSystem/ but Components/: theme, brand, motion, typography and effects.
# ZoetraComponents    DesignSystem/Components/: the design system's controls, on QtWidgets.
# ZoetraViews         Views/: every window and view, on QtWidgets.
# ZoetraDiagnostics   Diagnostics/: the automation harness, measurements, frame dumps and the
#                     watchdog; the application links it, no view includes it.
set(ZT_LAYERS ZoetraBase ZoetraEngineBridge ZoetraIntegration ZoetraMedia ZoetraRender ZoetraExport ZoetraCapture
              ZoetraPlayback ZoetraModel ZoetraDesignSystem ZoetraComponents ZoetraViews ZoetraDiagnostics)
set(ZT_LAYER_ZoetraBase_FOLDERS Base Resources)
set(ZT_LAYER_ZoetraBase_DEPENDS)
set(ZT_LAYER_ZoetraEngineBridge_FOLDERS Engine)
set(ZT_LAYER_ZoetraEngineBridge_DEPENDS ZoetraBase)
set(ZT_LAYER_ZoetraIntegration_FOLDERS Integration)
set(ZT_LAYER_ZoetraIntegration_DEPENDS ZoetraEngineBridge)
set(ZT_LAYER_ZoetraMedia_FOLDERS Media)
set(ZT_LAYER_ZoetraMedia_DEPENDS ZoetraIntegration)
set(ZT_LAYER_ZoetraRender_FOLDERS Render)
set(ZT_LAYER_ZoetraRender_DEPENDS ZoetraMedia)
set(ZT_LAYER_ZoetraExport_FOLDERS Export)
set(ZT_LAYER_ZoetraExport_DEPENDS ZoetraRender)
set(ZT_LAYER_ZoetraCapture_FOLDERS Capture)
set(ZT_LAYER_ZoetraCapture_DEPENDS ZoetraExport)
set(ZT_LAYER_ZoetraPlayback_FOLDERS Playback)
set(ZT_LAYER_ZoetraPlayback_DEPENDS ZoetraExport)
set(ZT_LAYER_ZoetraModel_FOLDERS App)
set(ZT_LAYER_ZoetraModel_DEPENDS ZoetraCapture ZoetraPlayback)
set(ZT_LAYER_ZoetraDesignSystem_FOLDERS DesignSystem)
set(ZT_LAYER_ZoetraDesignSystem_DEPENDS ZoetraRender)
set(ZT_LAYER_ZoetraComponents_FOLDERS DesignSystem/Components)
set(ZT_LAYER_ZoetraComponents_DEPENDS ZoetraDesignSystem)
set(ZT_LAYER_ZoetraViews_FOLDERS Views)
set(ZT_LAYER_ZoetraViews_DEPENDS ZoetraModel ZoetraComponents)
set(ZT_LAYER_ZoetraDiagnostics_FOLDERS Diagnostics)
set(ZT_LAYER_ZoetraDiagnostics_DEPENDS ZoetraModel ZoetraDesignSystem)
# Inside the document model's layer its folders have an order of their own, kept the same way: a
# source may include its own folder's headers and those of the folders its folder reaches. The
# documents hold the window models; the window model assembles its parts; the parts (every folder of
# App/Model/ but those named here) share what is below them (Shared/), which uses the edit logic. The
# edit logic and the preferences reach no other folder of the layer.
set(ZT_TIERS App/Document App/Model/Window App/Model App/Model/Shared App/Edits App/Shell)
set(ZT_TIER_App/Document_REACHES App/Model/Window)
set(ZT_TIER_App/Model/Window_REACHES App/Model)
set(ZT_TIER_App/Model_REACHES App/Model/Shared App/Shell)
set(ZT_TIER_App/Model/Shared_REACHES App/Edits)
set(ZT_TIER_App/Edits_REACHES)
set(ZT_TIER_App/Shell_REACHES)

# The layers on QtWidgets; the others (ZoetraCore together) build and run without it.
set(ZT_WIDGET_LAYERS ZoetraComponents ZoetraViews)

# zt_reach(<var> <first> <prefix> <suffix>): <first> and everything reached from it, where what one
# name reaches directly is the list ${<prefix><name><suffix>}.
function(zt_reach var first prefix suffix)
  set(reach ${first})
  set(pending ${first})
  while(pending)
    list(POP_FRONT pending current)
    foreach(next ${${prefix}${current}${suffix}})
      if(NOT next IN_LIST reach)
        list(APPEND reach ${next})
        list(APPEND pending ${next})
      endif()
    endforeach()
  endwhile()
  set(${var} ${reach} PARENT_SCOPE)
endfunction()

# zt_deepest_folder(<var> <path> <folder>...): the deepest of the folders that holds <path>; empty
# when none does.
function(zt_deepest_folder var path)
  set(found "")
  set(found_length 0)
  foreach(folder ${ARGN})
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/" AND length GREATER found_length)
      set(found ${folder})
      set(found_length ${length})
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# zt_include_lines(<var> <file>): the file's #include lines, stripped, a line continued with a
# backslash joined to the next as the preprocessor joins it; the text after the directive is kept
# (its marks in the tests' fixture).
function(zt_include_lines var file)
  file(READ ${file} text)
  string(REPLACE "\\\n" "" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(found)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include")
      string(STRIP "${line}" line)
      list(APPEND found "${line}")
    endif()
  endforeach()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

# zt_layer_reach(<var> <layer>): the layer and every layer it reaches through its dependencies.
function(zt_layer_reach var layer)
  zt_reach(reach ${layer} ZT_LAYER_ _DEPENDS)
  set(${var} ${reach} PARENT_SCOPE)
endfunction()

# zt_layer_of(<var> <path>): the layer whose folder holds <path> (relative to core/), the deepest
# folder winning; empty when no layer's folder does.
function(zt_layer_of var path)
  set(folders)
  foreach(layer ${ZT_LAYERS})
    list(APPEND folders ${ZT_LAYER_${layer}_FOLDERS})
  endforeach()
  zt_deepest_folder(folder "${path}" ${folders})
  set(found "")
  foreach(layer ${ZT_LAYERS})
    if(folder AND folder IN_LIST ZT_LAYER_${layer}_FOLDERS)
      set(found ${layer})
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
