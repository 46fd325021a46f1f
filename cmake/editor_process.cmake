include_guard(GLOBAL)

# yawpa_copy_editor_process(<bundle target> <folder>): on Linux the editor process travels
# beside the plug-in binary, where the editor looks for it. Its target (editor/) is made after
# the adapters, so the copy is set up once the whole tree is read; a tree without it builds
# bundles whose editor does not open.
function(yawpa_copy_editor_process bundle_target folder)
  if(WIN32 OR NOT TARGET yawpa-editor)
    return()
  endif()
  add_custom_command(OUTPUT ${folder}/yawpa-editor
                     COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:yawpa-editor> ${folder}/yawpa-editor
                     DEPENDS yawpa-editor
                     COMMENT "Putting the editor process into ${folder}")
  add_custom_target(${bundle_target}_editor_process ALL DEPENDS ${folder}/yawpa-editor)
  add_dependencies(${bundle_target} ${bundle_target}_editor_process)
endfunction()
