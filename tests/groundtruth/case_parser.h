#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "groundtruth/gt_case.h"
#include "zav/error.h"

namespace gt {

// Reads a case file. Its format, line by line ('#' starts a comment line):
//
//   mode = 32 64          before the first case: the default modes
//   [name]                starts a case
//   mode = 64             the modes of this case (32, 64 or both)
//   asm = <<END           the snippet, up to a line that reads END; it is one
//     ...                 guest function: entered by a call, left by blr, with
//   END                   numeric local labels (1:, 1b) or labels unique in the file
//   cpp = <<END           its translation as function emission writes it: one or
//     ...                 more DEFINE_ZAV_FUNC definitions over ctx and base, the
//   END                   first being the entry (leave it out to translate the words)
//   setup = ITEMS         inputs that every row of the case starts from
//   row = ITEMS           one run; ITEMS as ApplyInputItem reads them
//   watch = ADDRESS SIZE  guest memory compared after each run, besides the
//                         blocks that the row sets
//   ignore = FIELDS       state fields left out of the comparison
//
// Memory that a row sets or watches must lie in the low window or the data
// window of gt_layout.h; the harness clears watched bytes before each run.
zav::Expected<std::vector<Case>> ParseCases(std::string_view text, std::string_view source);

zav::Expected<std::vector<Case>> LoadCaseFile(const std::filesystem::path& path);

}  // namespace gt
