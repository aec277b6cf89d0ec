/*
 * Renders an Error as text, adding the numeric detail only when it is nonzero.
 */
#include "zav/error.h"

namespace zav {

std::string Error::ToString() const {
  if (code == error_code::kNone) return "Success";
  if (detail == 0) return message;
  return fmt::format("{} (code: {})", message, detail);
}

}  // namespace zav
