# How generated code is compiled. The SDK package's zav::runtime carries
# CORVANE_GENERATED_CODE_OPTIONS to every target that links it (the
# recompiled code of the executable and of each DLL module, and the host);
# corvane_apply_target_settings adds what the recompiled code of a target is
# built with beyond that.

# Requirements, not tuning: signed arithmetic of the translation wraps like
# the guest's, guest memory is read through other types than it was written
# with, and the vector rounding lines are exact only with SSE4.1.
set(CORVANE_GENERATED_CODE_OPTIONS -fwrapv -fno-strict-aliasing -msse4.1)

# corvane_apply_target_settings(<target>): the recompiled code of <target>
# is optimised as the toolkit's own tests build it, in every configuration.
function(corvane_apply_target_settings target)
  target_compile_options("${target}" PRIVATE -O2)
endfunction()
