#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The TOML library's own forward declarations (toml::table and friends),
// so that users of the record do not compile the whole parser.
#include <toml++/impl/forward_declarations.h>

#include "codegen/graph/jump_table.h"

namespace zav::codegen {

// A function (or chunk of one) declared in the configuration.
struct FunctionConfig {
  uint32_t size = 0;  // 0 when not given
  uint32_t end = 0;   // exclusive end address; 0 when not given
  std::string name;
  uint32_t parent = 0;  // non-zero: this range is a chunk of that function
  bool share_registers = false;

  // `size` when given, else `end` minus the address when `end` is not
  // below it, else 0.
  uint32_t sizeAt(uint32_t address) const {
    if (size != 0) return size;
    return end >= address ? end - address : 0;
  }
};

// A call of a host function inserted at a guest instruction.
struct MidAsmHook {
  std::string name;
  std::vector<std::string> registers;
  bool return_ = false;  // the `return` key
  bool return_on_true = false;
  bool return_on_false = false;
  uint32_t jump_address = 0;  // 0: none
  uint32_t jump_address_on_true = 0;
  uint32_t jump_address_on_false = 0;
  bool after_instruction = false;
};

// The codegen configuration of one guest executable.
struct CodegenConfig {
  std::string project_name = "zav";
  std::string file_path;
  std::string out_directory_path;
  std::string template_dir;
  // Canonical path of every configuration file read, in opening order.
  std::vector<std::string> loaded_files;

  bool skip_lr = false;
  bool ctr_as_local = false;
  bool xer_as_local = false;
  bool reserved_as_local = false;
  bool skip_msr = false;
  bool cr_as_local = false;
  bool non_argument_as_local = false;
  bool non_volatile_as_local = false;
  bool generate_exception_handlers = false;

  uint32_t max_jump_extension = 0x10000;
  uint32_t data_region_threshold = 0x10;  // in words

  std::unordered_map<uint32_t, FunctionConfig> functions;
  std::unordered_map<uint32_t, JumpTable> switch_tables;  // keyed by the `bctr` address
  std::unordered_map<uint32_t, MidAsmHook> midasm_hook;
  uint32_t longjmp_address = 0;  // 0: none
  uint32_t setjmp_address = 0;   // 0: none
  std::unordered_map<std::string, uint32_t> zavcrt;
  std::unordered_map<uint32_t, uint32_t> invalid_instructions;  // address -> byte count
  std::unordered_set<uint32_t> indirect_calls;
  std::vector<uint32_t> exception_handler_funcs;  // sorted, unique after loading

  // Whether the executable is a DLL module; absent unless a table sets it.
  std::optional<bool> is_dll;

  // Applies the table (its includes resolved against `base`) and checks the
  // result. False when an include, a parse or the final checks failed; the
  // reason has been logged, and values applied before the failure stay.
  bool LoadFromTable(const toml::table& table, const std::filesystem::path& base);
};

// The findings of the consistency checks of a loaded configuration.
struct ConfigValidation {
  bool valid = true;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};

}  // namespace zav::codegen
