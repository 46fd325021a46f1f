# Microsoft's WebView2Loader.dll, the redistributable the Windows editor loads at run time. It
# cannot be fetched by the build: a developer names their copy (x64) with YAWPA_WEBVIEW2_LOADER,
# and the build copies it beside the VST3 module, into the LV2 bundle and into the CLAP folder,
# the folders the editor loads it from. Without it the bundles build all the same; the editor
# then does not open and hosts show their own parameter view.
set(YAWPA_WEBVIEW2_LOADER "" CACHE FILEPATH
    "Microsoft's WebView2Loader.dll (x64) to ship in the Windows bundles; empty: none")

if(WIN32 AND YAWPA_WEBVIEW2_LOADER)
  if(NOT EXISTS "${YAWPA_WEBVIEW2_LOADER}")
    message(FATAL_ERROR "YAWPA_WEBVIEW2_LOADER names no file: ${YAWPA_WEBVIEW2_LOADER}")
  endif()
  set(loader_copies
      ${CMAKE_BINARY_DIR}/bundles/vst3/korvo-yawpa.vst3/Contents/x86_64-win/WebView2Loader.dll
      ${CMAKE_BINARY_DIR}/bundles/lv2/korvo-yawpa.lv2/WebView2Loader.dll
      ${CMAKE_BINARY_DIR}/bundles/clap/korvo-yawpa/WebView2Loader.dll)
  set(loader_commands)
  foreach(copy ${loader_copies})
    get_filename_component(folder ${copy} DIRECTORY)
    list(APPEND loader_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                                COMMAND ${CMAKE_COMMAND} -E copy ${YAWPA_WEBVIEW2_LOADER} ${copy})
  endforeach()
  add_custom_command(OUTPUT ${loader_copies} ${loader_commands}
                     DEPENDS ${YAWPA_WEBVIEW2_LOADER}
                     COMMENT "Copying WebView2Loader.dll into the bundles")
  add_custom_target(yawpa_webview2_loader ALL DEPENDS ${loader_copies})
endif()
