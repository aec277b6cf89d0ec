# The ground-truth harness: qemu on one side, translated code compiled with
# clang++ on the other. Its native driver and a precompiled configuration
# header are built here; the translations under test are compiled by the
# tests themselves with the same flags.
find_program(GT_ASSEMBLER powerpc-linux-gnu-as)
find_program(GT_LINKER powerpc-linux-gnu-ld)
find_program(GT_NM powerpc-linux-gnu-nm)
find_program(GT_OBJCOPY powerpc-linux-gnu-objcopy)
find_program(GT_QEMU_PPC qemu-ppc)
find_program(GT_QEMU_PPC64 qemu-ppc64)
find_program(GT_CLANGXX NAMES clang++ clang++-14)

set(gt_native ${CMAKE_CURRENT_SOURCE_DIR}/groundtruth/native)
set(gt_pch ${CMAKE_CURRENT_BINARY_DIR}/groundtruth/gt_config.h.pch)
set(gt_driver ${CMAKE_CURRENT_BINARY_DIR}/groundtruth/gt_driver.o)

# The flags of generated code as the SDK builds it, with the spdlog settings
# the runtime library's users compile with.
include(${PROJECT_SOURCE_DIR}/cmake/corvane_target_settings.cmake)
get_target_property(gt_spdlog_defs spdlog::spdlog INTERFACE_COMPILE_DEFINITIONS)
set(gt_flags -std=c++20 ${CORVANE_GENERATED_CODE_OPTIONS} ${CORVANE_RECOMPILED_CODE_OPTIONS}
    -I${PROJECT_SOURCE_DIR}/runtime/include -I${gt_native})
foreach(def IN LISTS gt_spdlog_defs)
  list(APPEND gt_flags -D${def})
endforeach()

set(gt_link_items)
if(ZAV_SANITIZE)
  list(APPEND gt_link_items -fsanitize=address,undefined)
endif()
list(APPEND gt_link_items $<TARGET_FILE:zavruntime> $<TARGET_FILE:spdlog::spdlog>
     $<TARGET_FILE:fmt::fmt> ${XXHASH_LINK_LIBRARIES})

set(gt_tools GT_ASSEMBLER GT_LINKER GT_NM GT_OBJCOPY GT_QEMU_PPC GT_QEMU_PPC64 GT_CLANGXX)
foreach(tool IN LISTS gt_tools)
  if(NOT ${tool})
    message(WARNING "Ground-truth tests are skipped: ${tool} not found (run scripts/setup)")
    set(${tool} "")
  endif()
endforeach()

zav_test_suite(groundtruth_tests groundtruth corvane_codegen zavruntime)

if(GT_CLANGXX)
  file(GLOB_RECURSE gt_runtime_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/runtime/include/*.h)
  file(GLOB gt_native_headers CONFIGURE_DEPENDS ${gt_native}/*.h)
  add_custom_command(OUTPUT ${gt_pch}
    COMMAND ${GT_CLANGXX} ${gt_flags} -x c++-header ${gt_native}/gt_config.h -o ${gt_pch}
    DEPENDS ${gt_native_headers} ${gt_runtime_headers}
    COMMENT "Precompiling the ground-truth configuration header" VERBATIM)
  add_custom_command(OUTPUT ${gt_driver}
    COMMAND ${GT_CLANGXX} ${gt_flags} -c ${gt_native}/driver.cpp -o ${gt_driver}
    DEPENDS ${gt_native}/driver.cpp ${gt_native_headers} ${gt_runtime_headers}
    COMMENT "Compiling the ground-truth native driver" VERBATIM)
  add_custom_target(groundtruth_native ALL DEPENDS ${gt_pch} ${gt_driver})
  add_dependencies(groundtruth_tests groundtruth_native)
endif()

set(gt_flags_plain ${gt_flags})
list(APPEND gt_flags -include-pch ${gt_pch})
string(JOIN "|" gt_flags_text ${gt_flags})
string(JOIN "|" gt_link_text ${gt_link_items})
target_compile_definitions(groundtruth_tests PRIVATE
  GT_ASSEMBLER="${GT_ASSEMBLER}" GT_LINKER="${GT_LINKER}" GT_NM="${GT_NM}"
  GT_OBJCOPY="${GT_OBJCOPY}" GT_QEMU_PPC="${GT_QEMU_PPC}" GT_QEMU_PPC64="${GT_QEMU_PPC64}"
  GT_CLANGXX="${GT_CLANGXX}" GT_COMPILE_FLAGS="${gt_flags_text}"
  GT_HOST_LINKER="${CMAKE_CXX_COMPILER}" GT_LINK_ITEMS="${gt_link_text}"
  GT_DRIVER_OBJECT="${gt_driver}" GT_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/groundtruth-work"
  GT_CASES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/groundtruth/cases")

# The runtime headers compile under the flags of generated code.
if(GT_CLANGXX)
  add_test(NAME GeneratedCodeHeaders.CompileWithClangUnderGeneratedCodeFlags
    COMMAND ${GT_CLANGXX} ${gt_flags_plain} -Wall -Wextra -Werror -fsyntax-only
            ${CMAKE_CURRENT_SOURCE_DIR}/generated_code/headers_syntax.cpp)
endif()
