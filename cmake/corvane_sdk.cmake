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

# _corvane_follow_codegen(<target>): the build step that follows the codegen
# step for the recompiled code of <target> (the entry point's, or a DLL
# module's). The codegen step rewrites generated files during the build
# that nothing there names as its outputs: every header, and every source of
# a DLL module. This step names them as its byproducts, so that the build
# looks at them again once codegen ran and compiles what changed (the
# precompiled header among them, which clang refuses to use once its header
# changed). It also writes the defaults of the imports that the export
# tables do not list (corvane_unlisted_imports.cmake) and adds them to the
# target.
function(_corvane_follow_codegen target)
  get_target_property(followed "${target}" CORVANE_FOLLOWS_CODEGEN)
  if(followed OR NOT CORVANE_ENTRYPOINT_INCLUDE_DIR)
    return()
  endif()
  get_target_property(sources "${target}" SOURCES)
  set(folder "")
  set(byproducts "")
  foreach(source IN LISTS sources)
    get_filename_component(source "${source}" ABSOLUTE)
    get_filename_component(name "${source}" NAME)
    get_filename_component(source_folder "${source}" DIRECTORY)
    if(name MATCHES "^(.+)_init\\.cpp$")
      set(folder "${source_folder}")
      set(prefix "${CMAKE_MATCH_1}")
      list(APPEND byproducts "${folder}/${prefix}_init.h" "${folder}/${prefix}_funcs.h" "${folder}/${prefix}_pch.h")
    elseif(name MATCHES "^(.+)_recomp\\.([0-9]+)\\.cpp$")
      list(APPEND byproducts "${source_folder}/${CMAKE_MATCH_1}_funcs.${CMAKE_MATCH_2}.h")
    elseif(NOT name MATCHES "^(.+_register|module_registry)\\.cpp$")
      continue()
    endif()
    get_source_file_property(generated "${source}" GENERATED)
    if(NOT generated)
      list(APPEND byproducts "${source}")
    endif()
  endforeach()
  if(NOT folder)
    return()
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/corvane_generated/${target}_unlisted_imports.cpp")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/corvane_unlisted_imports.cmake")
  add_custom_command(OUTPUT "${output}"
    BYPRODUCTS ${byproducts}
    COMMAND "${CMAKE_COMMAND}" "-DFOLDER=${folder}" "-DPREFIX=${prefix}" "-DOUTPUT=${output}" -P "${script}"
    DEPENDS "${CORVANE_ENTRYPOINT_INCLUDE_DIR}/codegen.build.stamp" "${script}"
    COMMENT "Finding the unlisted imports of ${target}"
    VERBATIM)
  target_sources("${target}" PRIVATE "${output}")
  set_source_files_properties("${output}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  set_target_properties("${target}" PROPERTIES CORVANE_FOLLOWS_CODEGEN TRUE)
endfunction()
