# The XDVDFS image writer for tests and benchmarks: standard library only,
# so the installer's own build (also the Windows one) can carry it. Both
# the root project's tools and the installer's tests include this file;
# the first one defines the targets.
if(NOT TARGET xdvdfs_image)
  set(XDVDFS_IMAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
  add_library(xdvdfs_image STATIC ${XDVDFS_IMAGE_DIR}/description.cpp ${XDVDFS_IMAGE_DIR}/writer.cpp)
  target_include_directories(xdvdfs_image PUBLIC ${XDVDFS_IMAGE_DIR})
  add_executable(xdvdfs-image ${XDVDFS_IMAGE_DIR}/main.cpp)
  target_link_libraries(xdvdfs-image PRIVATE xdvdfs_image)
endif()
