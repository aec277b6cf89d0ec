#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "codegen/graph/exception_info.h"

// Readers of a guest function's exception description (a C++ FuncInfo or a
// structured-exception scope table) in the image's ".rdata" section. Every
// table is checked against the section's bounds and the codegen flags'
// limits before it is read.
namespace zav::codegen {

struct ExceptionParseResult {
  ExceptionInfo description;  // an SehInfo or a CxxEhInfo
  uint32_t highest_address = 0;  // the highest guest address the description names
  std::vector<uint32_t> handler_functions;  // funclets and handlers, in the order found
};

// The C++ FuncInfo at `func_info`; none when it does not fit in .rdata,
// lacks the magic number or exceeds the limits of max_eh_states,
// max_eh_try_blocks or max_eh_ip_map_entries.
std::optional<ExceptionParseResult> parseEhFuncInfo(uint32_t handler, uint32_t func_info,
                                                    const uint8_t* rdata, uint32_t rdata_base,
                                                    uint32_t rdata_size, uint32_t function_begin,
                                                    std::vector<uint32_t> handler_functions);

// The scope table of `count` records at `scope_table` (the caller has read
// and limited the count); none when it does not fit in .rdata.
std::optional<ExceptionParseResult> parseSehScopeTable(uint32_t handler, uint32_t scope_table,
                                                       uint32_t count, const uint8_t* rdata,
                                                       uint32_t rdata_base, uint32_t rdata_size,
                                                       uint32_t function_begin,
                                                       std::vector<uint32_t> handler_functions);

}  // namespace zav::codegen
