#pragma once

// The configuration module's own operations, shared by its source files
// (and its tests); nothing outside the module calls them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "codegen/config/config.h"

namespace zav::codegen {

// The value forms of configuration keys. A null node is an absent key.
// text: a string. switch: a boolean. flag: a boolean, or true for a non-zero
// integer. address: a value from 0 to 0xFFFFFFFF (integer, whole finite float
// or boolean). word: the low 32 bits of any integer, whole finite float in
// the 64-bit range, or boolean. Other types count as absent.
std::optional<std::string> ReadText(const toml::node* node);
std::optional<bool> ReadSwitch(const toml::node* node);
bool ReadFlag(const toml::node* node);
std::optional<uint32_t> ReadAddress(const toml::node* node);
std::optional<uint32_t> ReadWord(const toml::node* node);

// A `[functions]` key: optional "0x"/"0X", white space, then hexadecimal
// digits up to the first other character. No value without a digit or when
// the number does not fit 32 bits.
std::optional<uint32_t> ParseFunctionAddressKey(std::string_view key);

// The replacement rules of a later value over an earlier one; `key` names
// the field in the debug line that reports an override.
void MergeScalar(std::string& field, std::string_view key, const std::optional<std::string>& value);
void MergeScalar(uint32_t& field, std::string_view key, std::optional<uint32_t> value);
void MergeBool(bool& field, std::string_view key, std::optional<bool> value);
void MergeBool(std::optional<bool>& field, std::string_view key, std::optional<bool> value);

// Applies every known key of one table; `source` names the table's file
// (or "<inline>") in log lines. Never fails: bad entries are logged and dropped.
void ApplyToml(const toml::table& table, CodegenConfig& config, std::string_view source);

// The consistency checks of a loaded record.
ConfigValidation ValidateConfig(const CodegenConfig& config);

// Sorts, checks and logs the findings; false when the record is refused.
bool FinalizeConfig(CodegenConfig& config);

}  // namespace zav::codegen
