// How a later table's value replaces an earlier one. Includes are applied
// before the table that names them, so the including table wins.

#include "codegen/config/config_internal.h"
#include "codegen/log_categories.h"

namespace zav::codegen {

void MergeScalar(std::string& field, std::string_view key, const std::optional<std::string>& value) {
  if (!value || value->empty() || *value == field) return;
  if (!field.empty()) CG_LOG_DEBUG("[config]   {}: \"{}\" -> \"{}\" (overridden)", key, field, *value);
  field = *value;
}

void MergeScalar(uint32_t& field, std::string_view key, std::optional<uint32_t> value) {
  if (!value || *value == 0 || *value == field) return;
  if (field != 0) CG_LOG_DEBUG("[config]   {}: {} -> {} (overridden)", key, field, *value);
  field = *value;
}

void MergeBool(bool& field, std::string_view key, std::optional<bool> value) {
  if (!value) return;
  if (*value != field) CG_LOG_DEBUG("[config]   {}: {} -> {} (overridden)", key, field, *value);
  field = *value;
}

void MergeBool(std::optional<bool>& field, std::string_view key, std::optional<bool> value) {
  if (!value) return;
  if (field && *field != *value) CG_LOG_DEBUG("[config]   {}: {} -> {} (overridden)", key, *field, *value);
  field = value;
}

}  // namespace zav::codegen
