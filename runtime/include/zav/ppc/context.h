#pragma once

#include <cstdint>

#include "zav/ppc/cr_register.h"
#include "zav/ppc/fpscr_register.h"
#include "zav/ppc/register.h"
#include "zav/ppc/xer_register.h"

// The guest register context that every translated function receives as ctx.
// Copying it copies the whole guest state (the setjmp translation does).
struct PPCContext {
  PPCRegister r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15;
  PPCRegister r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29, r30, r31;
  PPCRegister f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15;
  PPCRegister f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31;
  PPCVRegister v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15;
  PPCVRegister v16, v17, v18, v19, v20, v21, v22, v23, v24, v25, v26, v27, v28, v29, v30, v31;
  PPCVRegister v32, v33, v34, v35, v36, v37, v38, v39, v40, v41, v42, v43, v44, v45, v46, v47;
  PPCVRegister v48, v49, v50, v51, v52, v53, v54, v55, v56, v57, v58, v59, v60, v61, v62, v63;
  PPCVRegister v64, v65, v66, v67, v68, v69, v70, v71, v72, v73, v74, v75, v76, v77, v78, v79;
  PPCVRegister v80, v81, v82, v83, v84, v85, v86, v87, v88, v89, v90, v91, v92, v93, v94, v95;
  PPCVRegister v96, v97, v98, v99, v100, v101, v102, v103;
  PPCVRegister v104, v105, v106, v107, v108, v109, v110, v111;
  PPCVRegister v112, v113, v114, v115, v116, v117, v118, v119;
  PPCVRegister v120, v121, v122, v123, v124, v125, v126, v127;
  PPCCRRegister cr0, cr1, cr2, cr3, cr4, cr5, cr6, cr7;
  PPCRegister ctr;
  uint64_t lr;
  PPCXERRegister xer;
  PPCFPSCRRegister fpscr;
  uint64_t msr;
  PPCRegister reserved;
  // The guest address of the last indirect call that the dispatch table did
  // not resolve.
  uint32_t last_indirect_target;
};
