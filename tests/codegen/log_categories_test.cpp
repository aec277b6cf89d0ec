/*
 * Eight threads ask for both log categories at the same time, and all must get the same two
 * identifiers, which then lead to loggers of the right names.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/log_categories.h"

namespace {

TEST(LogCategories, CoreAndCodegenAreDistinctAndRegisteredOnce) {
  std::vector<zav::LogCategoryId> codegen(8), core(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < codegen.size(); ++i) {
    // Each thread writes only its own elements, so the vectors need no lock; i is copied because
    // the loop changes it.
    threads.emplace_back([&, i] {
      codegen[i] = zav::codegen::CodegenLogCategory();
      core[i] = zav::CoreLogCategory();
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < codegen.size(); ++i) {
    EXPECT_EQ(codegen[i], codegen[0]);
    EXPECT_EQ(core[i], core[0]);
  }
  EXPECT_NE(codegen[0], core[0]);
  EXPECT_EQ(zav::RegisterLogCategory("codegen"), codegen[0]);
  EXPECT_EQ(zav::GetLoggerRaw(codegen[0])->name(), "codegen");
  EXPECT_EQ(zav::GetLoggerRaw(core[0])->name(), "core");
}

}  // namespace
