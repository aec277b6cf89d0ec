#pragma once

#include <cstdint>
#include <variant>
#include <vector>

// The exception-handling description of one guest function, as read from
// the image's exception data.
namespace zav::codegen {

// One scope of a structured-exception scope table. For a termination
// handler `filter` is 0 and `handler` is the funclet to call; otherwise
// `handler` is the jump target inside the function and `filter` the filter
// function.
struct SehScope {
  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t handler = 0;
  uint32_t filter = 0;
};

struct SehInfo {
  uint32_t handler = 0;      // the language handler
  uint32_t scope_table = 0;  // guest address of the scope table
  std::vector<SehScope> scopes;
  uint32_t frame_size = 0;      // from the prolog
  uint32_t restore_helper = 0;  // the __restgprlr_ helper the handler calls
};

struct CxxUnwindEntry {
  int32_t to_state = 0;
  uint32_t action = 0;  // unwind funclet, 0 for none
};

struct CxxCatchHandler {
  uint32_t adjectives = 0;
  uint32_t type_descriptor = 0;
  int32_t catch_object_offset = 0;
  uint32_t handler_address = 0;  // catch funclet
};

struct CxxTryBlock {
  int32_t try_low = 0;
  int32_t try_high = 0;
  int32_t catch_high = 0;
  std::vector<CxxCatchHandler> handlers;
};

struct CxxIpState {
  uint32_t ip = 0;
  int32_t state = 0;
};

// A C++ exception FuncInfo.
struct CxxEhInfo {
  uint32_t handler = 0;    // the language handler
  uint32_t func_info = 0;  // guest address of the FuncInfo
  uint32_t max_state = 0;
  std::vector<CxxUnwindEntry> unwind_map;
  std::vector<CxxTryBlock> try_blocks;
  std::vector<CxxIpState> ip_to_state;
};

// Nothing, an SEH scope table or a C++ FuncInfo.
using ExceptionInfo = std::variant<std::monostate, SehInfo, CxxEhInfo>;

}  // namespace zav::codegen
