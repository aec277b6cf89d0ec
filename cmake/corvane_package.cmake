# The SDK package `corvane` that generated projects find: installed by
# `cmake --install`, and usable from the build folder too (give the build
# folder as CMAKE_PREFIX_PATH). Both hold lib/cmake/corvane/.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(corvane_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/corvane")
set(corvane_build_package_dir "${PROJECT_BINARY_DIR}/${corvane_package_dir}")
set(corvane_package_files
  ${CMAKE_CURRENT_LIST_DIR}/corvane_target_settings.cmake
  ${CMAKE_CURRENT_LIST_DIR}/corvane_sdk.cmake
  ${CMAKE_CURRENT_LIST_DIR}/corvane_embed_files.cmake)

configure_file(${CMAKE_CURRENT_LIST_DIR}/corvaneConfig.cmake.in ${corvane_build_package_dir}/corvaneConfig.cmake @ONLY)
write_basic_package_version_file(${corvane_build_package_dir}/corvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
foreach(file IN LISTS corvane_package_files)
  get_filename_component(name ${file} NAME)
  configure_file(${file} ${corvane_build_package_dir}/${name} COPYONLY)
endforeach()

install(TARGETS zavruntime zavruntime_sdk corvane EXPORT corvaneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT corvaneTargets NAMESPACE zav:: DESTINATION ${corvane_package_dir})
export(EXPORT corvaneTargets NAMESPACE zav:: FILE ${corvane_build_package_dir}/corvaneTargets.cmake)
install(FILES
  ${corvane_build_package_dir}/corvaneConfig.cmake
  ${corvane_build_package_dir}/corvaneConfigVersion.cmake
  ${corvane_package_files}
  DESTINATION ${corvane_package_dir})
