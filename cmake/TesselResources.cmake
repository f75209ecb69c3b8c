# tessel_embed_resources(TARGET)
# Adds the server's resource section (server/resources) to the executable
# TARGET after each link, as the non-loaded ELF section ".tessel.rsrc". The
# executable is relinked whenever the blob changes, so the section always
# matches the member table it was generated from.
set(TESSEL_RESOURCE_BLOB ${PROJECT_BINARY_DIR}/server/resources/tssl16.rsrc)

function(tessel_embed_resources target)
  add_dependencies(${target} tessel_resource_blob)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TESSEL_RESOURCE_BLOB})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY}
      --add-section .tessel.rsrc=${TESSEL_RESOURCE_BLOB}
      --set-section-flags .tessel.rsrc=contents,readonly
      $<TARGET_FILE:${target}>
    COMMENT "Adding the resource section to ${target}"
    VERBATIM)
endfunction()
