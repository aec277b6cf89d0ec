#pragma once

#include <cstdint>

// The recompiler's tunable limits: runtime flags of the category "Codegen",
// registered before main runs. Each accessor returns the flag's variable;
// read it at the moment of use.
namespace zav::codegen {

uint32_t& flag_max_file_size_bytes();
uint32_t& flag_progress_log_frequency();
uint32_t& flag_max_discovery_iterations();
uint32_t& flag_max_vtable_iterations();
uint32_t& flag_max_resolve_iterations();
uint32_t& flag_max_eh_states();
uint32_t& flag_max_eh_try_blocks();
uint32_t& flag_max_eh_ip_map_entries();
uint32_t& flag_max_seh_scope_entries();
uint32_t& flag_backward_scan_limit();
uint32_t& flag_max_jump_table_entries();
uint32_t& flag_max_blocks_per_function();

}  // namespace zav::codegen
