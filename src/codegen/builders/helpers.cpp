/*
 * Writes a conditional goto for a target within the function's address range, and otherwise logs a
 * warning and writes a conditional return that names the target only in a comment.
 */
#include "codegen/builders/helpers.h"

#include "codegen/image/address_range.h"
#include "codegen/log_categories.h"

namespace zav::codegen {

void emitBranchWithBoundsCheck(const BuilderContext& c, uint32_t target, std::string_view condition,
                               std::string_view name) {
  if (RangeHolds(c.function->address, c.function->size, target)) {
    c.emitGoto("\t", condition, target);
    return;
  }
  CG_LOG_WARN("{} at {:X} branches outside function to {:X}", name, c.address, target);
  c.emit("\tif ({}) {{ /* branch to 0x{:X} outside function */ return; }}", condition, target);
}

}  // namespace zav::codegen
