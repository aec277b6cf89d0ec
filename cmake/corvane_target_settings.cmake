# How generated code is compiled, in one place: the SDK package, the
# toolkit's own tests of generated code and the speed benchmark all take
# their flags from here. The SDK package's zav::runtime carries
# CORVANE_GENERATED_CODE_OPTIONS to every target that links it (the
# recompiled code of the executable and of each DLL module, and the host);
# corvane_apply_target_settings adds CORVANE_RECOMPILED_CODE_OPTIONS, what
# the recompiled code of a target is built with beyond that.

# Requirements, not tuning: signed arithmetic of the translation wraps like
# the guest's, guest memory is read through other types than it was written
# with, the vector rounding lines are exact only with SSE4.1, and every
# floating-point operation is rounded on its own as the guest rounds it (no
# multiply and add contracted into one, whatever instruction set a project
# adds).
set(CORVANE_GENERATED_CODE_OPTIONS -fwrapv -fno-strict-aliasing -msse4.1 -ffp-contract=off)

# Optimisation of the recompiled code, in every configuration: -O2, and the
# guest's square roots as the host's instruction alone (no guest code reads
# the host's errno, which the library call would set).
set(CORVANE_RECOMPILED_CODE_OPTIONS -O2 -fno-math-errno)

# corvane_apply_target_settings(<target>): the recompiled code of <target>.
function(corvane_apply_target_settings target)
  target_compile_options("${target}" PRIVATE ${CORVANE_RECOMPILED_CODE_OPTIONS})
endfunction()
