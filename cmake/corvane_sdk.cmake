# The functions of the Corvane SDK that generated/corvane.cmake and the
# generated dll_targets.cmake call (besides corvane_apply_target_settings of
# corvane_target_settings.cmake).

# corvane_configure_target(<target> [<argument>...]): the host program. It
# learns the project folder, where it finds the manifest that gives the
# default game folder. Further arguments (GPU_PLUGINS and the like) have no
# meaning to this runtime, which runs headless.
function(corvane_configure_target target)
  if(ARGN)
    list(JOIN ARGN " " ignored)
    message(STATUS "corvane_configure_target(${target}): ignoring ${ignored} - this runtime runs headless "
                   "(no window, no graphics, no audio)")
  endif()
  set(project_dir "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "\\" "\\\\" project_dir "${project_dir}")
  string(REPLACE "\"" "\\\"" project_dir "${project_dir}")
  target_compile_definitions("${target}" PRIVATE "ZAV_APP_PROJECT_DIR=\"${project_dir}\"")
endfunction()

# corvane_configure_module_target(<target> HOST <host>): the shared library
# of a DLL module's recompiled code, built beside the host program.
function(corvane_configure_module_target target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HOST" "")
  corvane_apply_target_settings("${target}")
  if(arg_HOST)
    set_target_properties("${target}" PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:${arg_HOST}>"
      RUNTIME_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:${arg_HOST}>")
  endif()
endfunction()

# corvane_embed_metadata(<target> DIRECTORY <folder> PREFIX <prefix>): every
# file below <folder> becomes data of <target>, found at run time by
# zav::metadata::FindEmbeddedFile("<prefix>/<path below the folder>").
function(corvane_embed_metadata target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY;PREFIX" "")
  if(NOT arg_DIRECTORY)
    message(FATAL_ERROR "corvane_embed_metadata(${target}): DIRECTORY is required")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${arg_DIRECTORY}/*")
  string(MAKE_C_IDENTIFIER "${target}_${arg_PREFIX}" id)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/corvane_metadata/${id}.cpp")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/corvane_embed_files.cmake")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DDIRECTORY=${arg_DIRECTORY}" "-DPREFIX=${arg_PREFIX}" "-DOUTPUT=${output}"
            -P "${script}"
    DEPENDS ${files} "${script}"
    COMMENT "Embedding ${arg_DIRECTORY} in ${target}"
    VERBATIM)
  target_sources("${target}" PRIVATE "${output}")
endfunction()
