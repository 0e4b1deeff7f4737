# The application's resources (the language folders with their strings
# tables) are looked up in "Resources" next to the executable. This copies
# app/resources there whenever a resource file changed, before `target` is
# built, so that a built program runs from the build tree as it would from an
# installation.
function(kl_copy_resources target)
  set(source "${PROJECT_SOURCE_DIR}/app/resources")
  file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS "${source}/*")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -E remove_directory "$<TARGET_FILE_DIR:${target}>/Resources"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${source}" "$<TARGET_FILE_DIR:${target}>/Resources"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${resource_files}
    COMMENT "Copying the resources next to ${target}"
    VERBATIM)
  add_custom_target(${target}_resources ALL DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_resources)
endfunction()
