# The robustness suite feeds damaged inputs to the whole toolkit: in
# process (under the sanitizers of the build) and through the built
# `corvane`. Written C++ is checked with clang++ -fsyntax-only under the
# flags of generated code, against a precompiled prelude of the runtime
# headers so that each check parses only the generated text.
target_sources(robustness_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/corvane/process.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/analysis/guest_image.cpp)

set(robust_pch "")
if(GT_CLANGXX)
  set(robust_pch ${CMAKE_CURRENT_BINARY_DIR}/robustness/sdk_prelude.h.pch)
  add_custom_command(OUTPUT ${robust_pch}
    COMMAND ${GT_CLANGXX} ${gt_flags_plain} -x c++-header
            ${CMAKE_CURRENT_SOURCE_DIR}/robustness/sdk_prelude.h -o ${robust_pch}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/robustness/sdk_prelude.h ${gt_runtime_headers}
    COMMENT "Precompiling the runtime headers for the robustness suite" VERBATIM)
  add_custom_target(robustness_prelude ALL DEPENDS ${robust_pch})
  add_dependencies(robustness_tests robustness_prelude)
endif()

string(JOIN "|" robust_compile_flags ${gt_flags_plain})
target_compile_definitions(robustness_tests PRIVATE
  ROBUST_CLANGXX="${GT_CLANGXX}" ROBUST_COMPILE_FLAGS="${robust_compile_flags}"
  ROBUST_PRELUDE_PCH="${robust_pch}" CORVANE_EXE="$<TARGET_FILE:corvane>")
add_dependencies(robustness_tests corvane)
