# The command-line tests build what the subcommands generate: the tests of
# `recompile-tests` are assembled, recompiled, compiled with clang++ under the
# flags of generated code against Debian's Catch2 (through the one-header
# shim in tests/support/catch2_shim) and run; projects made by `init` are
# configured with CMake against the SDK package of this build, run codegen
# in their build, and are built and run.
target_link_libraries(corvane_tests PRIVATE zav_test_support)

set(rt_shim ${CMAKE_CURRENT_SOURCE_DIR}/support/catch2_shim)
set(rt_catch_main ${CMAKE_CURRENT_BINARY_DIR}/recompile-tests/catch_main.o)
if(GT_CLANGXX)
  add_custom_command(OUTPUT ${rt_catch_main}
    COMMAND ${GT_CLANGXX} -std=c++20 -O1 -I${rt_shim} -c ${rt_shim}/catch_main.cpp -o ${rt_catch_main}
    DEPENDS ${rt_shim}/catch_main.cpp
    COMMENT "Compiling the Catch2 main of the generated instruction tests" VERBATIM)
  add_custom_target(recompile_tests_catch_main ALL DEPENDS ${rt_catch_main})
  add_dependencies(corvane_tests recompile_tests_catch_main)
endif()

string(JOIN "|" rt_compile_flags ${gt_flags_plain} -I${rt_shim})
string(JOIN "|" rt_link_items ${gt_link_items} $<TARGET_FILE:OpenSSL::Crypto>)
target_compile_definitions(corvane_tests PRIVATE
  RT_ASSEMBLER="${GT_ASSEMBLER}" RT_LINKER="${GT_LINKER}" RT_OBJCOPY="${GT_OBJCOPY}"
  RT_NM="${GT_NM}" RT_CLANGXX="${GT_CLANGXX}" RT_COMPILE_FLAGS="${rt_compile_flags}"
  RT_CATCH_MAIN="${rt_catch_main}" RT_LINK_ITEMS="${rt_link_items}"
  RT_HOST_LINKER="${CMAKE_CXX_COMPILER}" RT_CMAKE="${CMAKE_COMMAND}"
  RT_CASES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/recompile_tests"
  RT_SDK_PREFIX="${CMAKE_BINARY_DIR}")

# `make sample` as a test: the sample goes from its assembly to a program
# that prints and returns what its recompiled code computed, without a
# warning on the way.
if(GT_CLANGXX)
  add_test(NAME Sample.GoesFromAssemblyToARunningProgram
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-sample ${CMAKE_BINARY_DIR})
  set_tests_properties(Sample.GoesFromAssemblyToARunningProgram PROPERTIES
    PASS_REGULAR_EXPRESSION "Hello from the sample: 4 bits set in 0x2D \\+ 6 letters in autumn = 10 \\(on_ready says 1\\)\n.*The sample exited with status 10,"
    FAIL_REGULAR_EXPRESSION "\\[W\\]|[Ww]arning|Unable to decode")
endif()
