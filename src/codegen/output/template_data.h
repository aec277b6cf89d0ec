#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace zav::codegen {

class CodegenContext;
class FunctionNode;

// The data of the executable's codegen templates: project, image and code
// ranges, the configuration switches and one entry per function of
// `functions` (every node of the graph, imports included, in ascending
// address order). `zavcrt_names` maps the runtime-library functions'
// addresses to the names the writer gave them. "recomp_files" starts empty.
nlohmann::json BuildTemplateData(const CodegenContext& context,
                                 const std::vector<const FunctionNode*>& functions,
                                 const std::unordered_map<uint32_t, std::string>& zavcrt_names);

}  // namespace zav::codegen
