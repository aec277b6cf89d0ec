/*
 * Dispatches each word of an instantiated table as a one-word function and compares its text
 * exactly.
 */
#include "codegen/builders/builder_text_support.h"

namespace zav::codegen::testing_support {
namespace {

TEST_P(BuilderTextTable, WordEmitsItsText) {
  const TextCase& c = GetParam();
  EXPECT_EQ(emitOne(c.word), c.text) << c.assembly;
}

}  // namespace
}  // namespace zav::codegen::testing_support
