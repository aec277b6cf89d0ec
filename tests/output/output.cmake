# The output tests compile and link generated projects with clang++ under
# the flags of generated code, as the ground-truth harness does.
string(JOIN "|" output_compile_flags ${gt_flags_plain})
# The check programs reach the image loader of the runtime, which needs the
# crypto library as well.
string(JOIN "|" output_link_items ${gt_link_items} $<TARGET_FILE:OpenSSL::Crypto>)
target_compile_definitions(output_tests PRIVATE
  OUTPUT_CLANGXX="${GT_CLANGXX}" OUTPUT_COMPILE_FLAGS="${output_compile_flags}"
  OUTPUT_LINK_ITEMS="${output_link_items}" OUTPUT_HOST_LINKER="${CMAKE_CXX_COMPILER}"
  OUTPUT_CMAKE="${CMAKE_COMMAND}"
  OUTPUT_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/output-work")
