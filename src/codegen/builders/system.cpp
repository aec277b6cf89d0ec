#include "codegen/builders/system.h"

namespace zav::codegen {
namespace {

bool build_mflr(BuilderContext& c) {
  if (!c.config().skip_lr) c.emit("\t{}.u64 = ctx.lr;", c.r(c.operand(0)));
  return true;
}

bool build_mtlr(BuilderContext& c) {
  if (!c.config().skip_lr) c.emit("\tctx.lr = {}.u64;", c.r(c.operand(0)));
  return true;
}

constexpr BuilderRow kRows[] = {
    {"mflr", build_mflr},
    {"mtlr", build_mtlr},
};

}  // namespace

std::span<const BuilderRow> SystemBuilders() { return kRows; }

}  // namespace zav::codegen
