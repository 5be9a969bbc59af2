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
# The layers on QtWidgets; the others (ZoetraCore together) build and run without it.
set(ZT_WIDGET_LAYERS ZoetraComponents ZoetraViews)

# zt_layer_reach(<var> <layer>): the layer and every layer it reaches through its dependencies.
function(zt_layer_reach var layer)
  set(reach ${layer})
  set(pending ${layer})
  while(pending)
    list(POP_FRONT pending current)
    foreach(dependency ${ZT_LAYER_${current}_DEPENDS})
      if(NOT dependency IN_LIST reach)
        list(APPEND reach ${dependency})
        list(APPEND pending ${dependency})
      endif()
    endforeach()
  endwhile()
  set(${var} ${reach} PARENT_SCOPE)
endfunction()

# zt_layer_of(<var> <path>): the layer whose folder holds <path> (relative to core/), the deepest
# folder winning; empty when no layer's folder does.
function(zt_layer_of var path)
  set(found "")
  set(found_length 0)
  foreach(layer ${ZT_LAYERS})
    foreach(folder ${ZT_LAYER_${layer}_FOLDERS})
      string(LENGTH "${folder}/" length)
      string(SUBSTRING "${path}" 0 ${length} head)
      if(head STREQUAL "${folder}/" AND length GREATER found_length)
        set(found ${layer})
        set(found_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
