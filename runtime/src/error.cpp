#include "zav/error.h"

namespace zav {

std::string Error::ToString() const {
  if (code == 0) return "Success";
  if (detail == 0) return message;
  return fmt::format("{} (code: {})", message, detail);
}

}  // namespace zav
