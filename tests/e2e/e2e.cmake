# End-to-end checks on compiler-generated guest code: a corpus of C functions
# (e2e/corpus) is compiled by Debian's powerpc-linux-gnu-gcc, built into an
# XEX2 image by the fixture builder, recompiled by the project recompiler,
# compiled with clang++ under the flags of generated code and run natively;
# the same calls run under qemu-ppc, and the results are compared. The two
# drivers are built here; the tests skip when a tool is missing.
find_program(E2E_GCC powerpc-linux-gnu-gcc)
if(NOT E2E_GCC)
  message(WARNING "End-to-end tests are skipped: powerpc-linux-gnu-gcc not found (run scripts/setup)")
  set(E2E_GCC "")
endif()

set(e2e_drivers ${CMAKE_CURRENT_SOURCE_DIR}/e2e/drivers)
set(e2e_out ${CMAKE_CURRENT_BINARY_DIR}/e2e)
set(e2e_native_driver ${e2e_out}/native_driver.o)
set(e2e_guest_driver ${e2e_out}/guest_driver.o ${e2e_out}/guest_call.o)

zav_test_suite(e2e_tests e2e corvane_codegen zavruntime zav_xex_fixture)
target_sources(e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/groundtruth/process.cpp)

if(GT_CLANGXX)
  file(GLOB_RECURSE e2e_runtime_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/runtime/include/*.h)
  add_custom_command(OUTPUT ${e2e_native_driver}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${e2e_out}
    COMMAND ${GT_CLANGXX} ${gt_flags_plain} -I${e2e_drivers} -c ${e2e_drivers}/native_driver.cpp
            -o ${e2e_native_driver}
    DEPENDS ${e2e_drivers}/native_driver.cpp ${e2e_drivers}/e2e_layout.h ${e2e_runtime_headers}
    COMMENT "Compiling the end-to-end native driver" VERBATIM)
  add_custom_target(e2e_native_driver ALL DEPENDS ${e2e_native_driver})
  add_dependencies(e2e_tests e2e_native_driver)
endif()

if(E2E_GCC)
  set(e2e_guest_flags -O2 -ffreestanding -fno-builtin -fno-pic -fno-pie -msdata=none -mcpu=7400
      -fno-tree-loop-distribute-patterns -fno-asynchronous-unwind-tables -fno-stack-protector
      -Wall -Werror -I${e2e_drivers})
  add_custom_command(OUTPUT ${e2e_guest_driver}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${e2e_out}
    COMMAND ${E2E_GCC} ${e2e_guest_flags} -c ${e2e_drivers}/guest_driver.c -o ${e2e_out}/guest_driver.o
    COMMAND ${E2E_GCC} ${e2e_guest_flags} -c ${e2e_drivers}/guest_call.S -o ${e2e_out}/guest_call.o
    DEPENDS ${e2e_drivers}/guest_driver.c ${e2e_drivers}/guest_call.S ${e2e_drivers}/e2e_layout.h
    COMMENT "Building the end-to-end guest driver" VERBATIM)
  add_custom_target(e2e_guest_driver ALL DEPENDS ${e2e_guest_driver})
  add_dependencies(e2e_tests e2e_guest_driver)
endif()

string(JOIN "|" e2e_compile_flags ${gt_flags_plain})
string(JOIN "|" e2e_link_items ${gt_link_items})
string(JOIN "|" e2e_guest_objects ${e2e_guest_driver})
target_compile_definitions(e2e_tests PRIVATE
  E2E_GCC="${E2E_GCC}" E2E_LINKER="${GT_LINKER}" E2E_QEMU_PPC="${GT_QEMU_PPC}"
  E2E_CLANGXX="${GT_CLANGXX}" E2E_COMPILE_FLAGS="${e2e_compile_flags}"
  E2E_HOST_LINKER="${CMAKE_CXX_COMPILER}" E2E_LINK_ITEMS="${e2e_link_items}"
  E2E_NATIVE_DRIVER="${e2e_native_driver}" E2E_GUEST_DRIVER="${e2e_guest_objects}"
  E2E_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/e2e/corpus"
  E2E_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/e2e-work")
