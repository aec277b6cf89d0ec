# Included by the top CMakeLists.txt when a generated project adds this tree
# as its SDK source tree (ZAVSDK_DIR). The toolkit and the runtime library
# are C++23 built with g++, which the project's compiler need not be (the
# generated code is built with clang), so this tree is configured and built
# as a project of its own below the project's build folder while the project
# configures; the SDK package of that build then provides zav::runtime,
# zav::corvane and the SDK's functions to the whole project. Configure the
# project again to rebuild the SDK after changing its sources.
set(CORVANE_SDK_CXX_COMPILER "g++" CACHE STRING "C++ compiler the Corvane SDK source tree is built with")
set(CORVANE_SDK_C_COMPILER "gcc" CACHE STRING "C compiler the Corvane SDK source tree is built with")

set(corvane_sdk_build "${CMAKE_CURRENT_BINARY_DIR}/build")
message(STATUS "Building the Corvane SDK from ${CMAKE_CURRENT_SOURCE_DIR} in ${corvane_sdk_build}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_SOURCE_DIR}" -B "${corvane_sdk_build}" -G "${CMAKE_GENERATOR}"
          -DCMAKE_BUILD_TYPE=Release -DZAV_BUILD_TESTS=OFF
          "-DCMAKE_CXX_COMPILER=${CORVANE_SDK_CXX_COMPILER}" "-DCMAKE_C_COMPILER=${CORVANE_SDK_C_COMPILER}"
  RESULT_VARIABLE corvane_sdk_result)
if(NOT corvane_sdk_result EQUAL 0)
  message(FATAL_ERROR "Configuring the Corvane SDK in ${corvane_sdk_build} failed")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${corvane_sdk_build}" --target corvane zavruntime
  RESULT_VARIABLE corvane_sdk_result)
if(NOT corvane_sdk_result EQUAL 0)
  message(FATAL_ERROR "Building the Corvane SDK in ${corvane_sdk_build} failed")
endif()

# The project uses the package's targets outside this folder.
set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
find_package(corvane CONFIG REQUIRED NO_DEFAULT_PATH PATHS "${corvane_sdk_build}")
