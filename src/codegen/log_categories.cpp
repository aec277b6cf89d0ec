/*
 * Registers each log category on its first call and keeps the id in a function-local static for
 * later calls.
 */
#include "codegen/log_categories.h"

namespace zav {

LogCategoryId CoreLogCategory() {
  static const LogCategoryId id = RegisterLogCategory("core");
  return id;
}

}  // namespace zav

namespace zav::codegen {

LogCategoryId CodegenLogCategory() {
  static const LogCategoryId id = RegisterLogCategory("codegen");
  return id;
}

}  // namespace zav::codegen
