// The Register phase: every function whose address is known from outside
// the code itself (save/restore helpers, imports, declared functions and
// the functions of the exception directory with their exception data).

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/analysis/exception_readers.h"
#include "codegen/image/guest_words.h"
#include "codegen/log_categories.h"
#include "zav/error_codes.h"
#include "zav/runtime/export_resolver.h"

namespace zav::codegen {
namespace {

// A run of save or restore helpers, one entry per register, recognised by
// the first word (or two) at the first register's entry.
struct HelperRun {
  // The register number is appended to form each function's name, as in __restgprlr_14.
  std::string_view prefix;
  uint32_t first_word;
  // Needed where a restore run and a save run begin alike: both start with li r11,-288, and only
  // the lvx or stvx after it tells them apart.
  uint32_t second_word;  // 0 for one-word patterns
  uint32_t first_register;
  uint32_t last_register;
  // Each entry runs on through the following ones to the shared end, so sizes shrink along the
  // run. __restgprlr_14 has 84 bytes and __restgprlr_31 has 84 - 17 * 4 = 16.
  uint32_t first_size;
  int32_t size_step;
  // Distance between neighbouring entries: 4 bytes for one instruction per register, 8 where an li
  // comes before each vector access.
  uint32_t address_step;
};

// In the order of AnalysisState::helper_addresses.
constexpr HelperRun kHelperRuns[] = {
    {"__restgprlr_", 0xE9C1FF68, 0, 14, 31, 84, -4, 4},             // ld r14,-152(r1)
    {"__savegprlr_", 0xF9C1FF68, 0, 14, 31, 80, -4, 4},             // std r14,-152(r1)
    {"__restfpr_", 0xC9CCFF70, 0, 14, 31, 76, -4, 4},               // lfd f14,-144(r12)
    {"__savefpr_", 0xD9CCFF70, 0, 14, 31, 76, -4, 4},               // stfd f14,-144(r12)
    {"__restvmx_", 0x3960FEE0, 0x7DCB60CE, 14, 31, 148, -8, 8},     // li r11,-288; lvx v14,r11,r12
    {"__savevmx_", 0x3960FEE0, 0x7DCB61CE, 14, 31, 148, -8, 8},     // li r11,-288; stvx v14,r11,r12
    {"__restvmx_", 0x3960FC00, 0x100B60CB, 64, 127, 516, -8, 8},    // li r11,-1024; lvx128 v64,r11,r12
    {"__savevmx_", 0x3960FC00, 0x100B61CB, 64, 127, 516, -8, 8},    // li r11,-1024; stvx128 v64,r11,r12
};
// Runs and found addresses are matched by position, so both arrays must have the same length and
// order.
static_assert(std::size(kHelperRuns) == std::tuple_size_v<decltype(AnalysisState::helper_addresses)>);
// Positions in kHelperRuns and helper_addresses; they must follow any reordering of the table.
constexpr size_t kRestGprLr = 0;
constexpr size_t kSaveGprLr = 1;

// Two words: the function's start address and its packed lengths and flags.
constexpr uint32_t kPdataRecordSize = 8;
// First word of C++ exception data. In data without it, the first word is taken as the number of
// SEH scopes.
constexpr uint32_t kFuncInfoMagic = 0x19930522;

// Gives ascending addresses whatever order the map iterates in, so registration and chunk lists
// come out the same each time.
template <typename Map>
std::vector<uint32_t> SortedKeys(const Map& map) {
  std::vector<uint32_t> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

void TransferConfiguration(CodegenContext& context) {
  AnalysisState& state = context.analysis;
  const CodegenConfig& config = context.config;
  for (const auto& [address, size] : config.invalid_instructions) state.not_code_ranges[address] = size;
  state.indirect_call_hints.insert(config.indirect_calls.begin(), config.indirect_calls.end());
  state.exception_handler_funcs.insert(state.exception_handler_funcs.end(),
                                       config.exception_handler_funcs.begin(),
                                       config.exception_handler_funcs.end());
  for (const uint32_t address : SortedKeys(config.functions)) {
    const uint32_t parent = config.functions.at(address).parent;
    // Grouped by parent, each list in ascending address order because the keys are sorted.
    if (parent != 0) state.chunk_lists[parent].push_back(address);
  }
}

// Looks at each aligned word of the executable sections. The first match of a run is kept, and an
// address of 0 means that the run was not found.
void detectSaveRestoreHelpers(const BinaryView& view, std::array<uint32_t, 8>& found) {
  for (const BinaryView::Section& section : view.sections) {
    if (!section.executable || section.size < 4) continue;
    for (uint32_t offset = 0; offset + 4 <= section.size; offset += 4) {
      const uint32_t word = LoadWord(section.data + offset);
      // Most words start no run.
      if (std::none_of(std::begin(kHelperRuns), std::end(kHelperRuns),
                       [word](const HelperRun& r) { return r.first_word == word; })) {
        continue;
      }
      const bool has_next = offset + 8 <= section.size;
      const uint32_t next = has_next ? LoadWord(section.data + offset + 4) : 0;
      // All runs are tried, because one first word can belong to two of them.
      for (size_t run = 0; run < std::size(kHelperRuns); ++run) {
        const HelperRun& r = kHelperRuns[run];
        if (found[run] != 0 || word != r.first_word) continue;
        if (r.second_word != 0 && (!has_next || next != r.second_word)) continue;
        found[run] = section.address + offset;
        CG_LOG_DEBUG("Found {}{} at 0x{:08X}", r.prefix, r.first_register, found[run]);
      }
    }
  }
}

// The 16-bit ordinal of the decimal text (larger numbers keep their low
// 16 bits); none when the text is empty or not a decimal number.
std::optional<uint16_t> ParseOrdinal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Masking at each step keeps the value from overflowing and yields the same low 16 bits as the
    // full number: 65537 becomes 1.
    value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

// The name with .xex appended is tried before the plain module name.
const runtime::Export* LookUpExport(const runtime::ExportResolver& resolver, std::string_view module,
                                    uint16_t ordinal) {
  if (const runtime::Export* found = resolver.GetExportByOrdinal(fmt::format("{}.xex", module), ordinal)) {
    return found;
  }
  return resolver.GetExportByOrdinal(module, ordinal);
}

void RegisterImports(CodegenContext& context) {
  if (context.export_resolver == nullptr) {
    CG_LOG_WARN("No export resolver available - imports won't be resolved");
  }
  size_t loaded = 0, resolved = 0, unresolved = 0, variables = 0;
  for (const BinaryView::ImportSymbol& import : context.view.imports) {
    const size_t at = import.name.find('@');
    // The name must have the form module@ordinal. A missing @, or anything but decimal digits
    // after it, makes the import invalid, and it is skipped.
    const std::optional<uint16_t> ordinal =
        at == std::string::npos ? std::nullopt : ParseOrdinal(std::string_view(import.name).substr(at + 1));
    if (!ordinal) {
      CG_LOG_ERROR("Invalid import format (missing @): {}", import.name);
      continue;
    }
    const std::string_view module = std::string_view(import.name).substr(0, at);
    const runtime::Export* found =
        context.export_resolver != nullptr ? LookUpExport(*context.export_resolver, module, *ordinal) : nullptr;
    // Data exports are variables, so no function is made at their address.
    if (found != nullptr && found->is_data) {
      ++variables;
      continue;
    }
    std::string name;
    if (found != nullptr) {
      name = "__imp__" + found->name;
      ++resolved;
    } else {
      CG_LOG_ERROR("Cannot resolve ordinal {} from {}", *ordinal, module);
      // An unresolved import is still registered, under a name made from its address, so calls to
      // it have a function to reach. Without a resolver every import with a valid name ends up
      // here.
      name = fmt::format("sub_{:X}", import.address);
      ++unresolved;
    }
    FunctionNode* node = context.graph.addImportFunction(import.address, name);
    ++loaded;
    // Only a node still in its initial state is taken further. Discovery comes before the sealing
    // test, which looks at the node's state after it.
    if (node->state == FunctionState::kRegistered) {
      node->discoverAsImport();
      if (node->canSeal()) node->seal();
    }
  }
  CG_LOG_TRACE("Analyze: loaded {} imports ({} resolved, {} unresolved, {} variables skipped)", loaded,
               resolved, unresolved, variables);
}

void RegisterHelpers(CodegenContext& context) {
  const auto& found = context.analysis.helper_addresses;
  for (size_t run = 0; run < std::size(kHelperRuns); ++run) {
    if (found[run] == 0) continue;
    const HelperRun& r = kHelperRuns[run];
    // Covers the last register too. For the run from __restvmx_64, n = 1 names __restvmx_65, 8
    // bytes on and 516 - 8 = 508 bytes long.
    for (uint32_t n = 0; n <= r.last_register - r.first_register; ++n) {
      // Computed in 64 bits so that a run reaching past the 32-bit address space is cut off
      // instead of wrapping to low addresses.
      const uint64_t address = uint64_t{found[run]} + uint64_t{n} * r.address_step;
      if (address > UINT32_MAX) break;
      // Signed arithmetic, because the size step is negative.
      const auto size = static_cast<uint32_t>(static_cast<int64_t>(r.first_size) + int64_t{n} * r.size_step);
      context.graph.addFunction(static_cast<uint32_t>(address), size, FunctionAuthority::kHelper);
      context.graph.setFunctionName(static_cast<uint32_t>(address),
                                    fmt::format("{}{}", r.prefix, r.first_register + n));
    }
  }
}

void RegisterDeclaredFunctions(CodegenContext& context) {
  const auto& functions = context.config.functions;
  size_t chunks = 0;
  for (const uint32_t address : SortedKeys(functions)) {
    const FunctionConfig& declared = functions.at(address);
    const uint32_t size = declared.sizeAt(address);
    FunctionNode* node = context.graph.addFunction(address, size, FunctionAuthority::kConfig);
    context.graph.setFunctionName(address, declared.name.empty() ? fmt::format("sub_{:08X}", address)
                                                                 : declared.name);
    // Only ever turned on here, so a declaration without the flag leaves the node's setting alone.
    if (declared.share_registers) node->share_registers = true;
    // A chunk is registered as a function and also as a chunk; its link to the parent was stored
    // by TransferConfiguration.
    if (declared.parent != 0) {
      context.graph.registerChunk(address, size);
      ++chunks;
    }
  }
  if (!functions.empty()) {
    CG_LOG_DEBUG("Analyze: {} CONFIG functions, {} chunks", functions.size(), chunks);
  }
}

struct PrologInfo {
  std::optional<uint32_t> frame_size;  // from addi r31,r1,-N
  // The last call into the __savegprlr_ run. Prologs that also save
  // floating-point or vector registers call those helpers after it.
  std::optional<uint32_t> save_call;
};

// The bytes that a run of helpers spans.
uint32_t RunBytes(const HelperRun& run) {
  // Spans the entry points, 18 * 4 = 72 bytes for the general registers, and not the shared code
  // after the last one. That is enough to recognise a call to one of the entries.
  return (run.last_register - run.first_register + 1) * run.address_step;
}

// The length counts instructions, hence the factor of 4. Both results stay empty if the bytes
// cannot be read or the length is 0.
PrologInfo scanProlog(const BinaryView& view, uint32_t begin, uint32_t prolog_length, uint32_t save_gpr_lr) {
  PrologInfo info;
  const uint8_t* bytes = ViewBytes(view, begin, prolog_length * 4);
  if (bytes == nullptr) return info;
  if (prolog_length == 0) {
    CG_LOG_WARN("SEH function 0x{:08X}: PrologLength=0, cannot determine frame size", begin);
    return info;
  }
  for (uint32_t k = 0; k < prolog_length; ++k) {
    const uint32_t address = begin + 4 * k;
    const DecodedInstruction instruction = DecodeInstruction(address, LoadWord(bytes + 4 * k));
    const auto immediate = static_cast<int16_t>(instruction.word & 0xFFFF);
    // The mask keeps the two register fields: 31 as destination and 1 as source give 0x03E10000.
    // An immediate of 0xFFA0 is -96, so the frame size is 96.
    if (instruction.id == insn::kAddi && (instruction.word & 0x03FF0000) == 0x03E10000 && immediate < 0) {
      info.frame_size = static_cast<uint32_t>(-int32_t{immediate});
    }
    // A zero address means that the save run was not found, and no call can then be matched to it.
    if (instruction.isCall() && instruction.branchTarget && save_gpr_lr != 0 &&
        RangeHolds(save_gpr_lr, RunBytes(kHelperRuns[kSaveGprLr]), *instruction.branchTarget)) {
      info.save_call = instruction.branchTarget;
    }
  }
  return info;
}

// The description that the two words before the function point at.
std::optional<ExceptionParseResult> ReadExceptionData(const BinaryView& view, uint32_t begin) {
  // Keeps begin - 8 from wrapping below zero.
  if (begin < 8) return std::nullopt;
  const uint8_t* words = ViewBytes(view, begin - 8, 8);
  const BinaryView::Section* rdata = view.findSectionByName(".rdata");
  if (words == nullptr || rdata == nullptr) return std::nullopt;
  const uint32_t handler = LoadWord(words);
  const uint32_t data = LoadWord(words + 4);
  // Holding the start address is not enough: the whole first word must lie inside .rdata before it
  // is read.
  if (!RangeHolds(rdata->address, rdata->size, data) || uint64_t{data - rdata->address} + 4 > rdata->size) {
    return std::nullopt;
  }
  const uint32_t first = LoadWord(rdata->data + (data - rdata->address));
  if (first == 0) return std::nullopt;
  if (first == kFuncInfoMagic) {
    return parseEhFuncInfo(handler, data, rdata->data, rdata->address, rdata->size, begin, {});
  }
  // A count above the limit is taken to mean that the words before the function are not exception
  // data.
  if (first > flag_max_seh_scope_entries()) return std::nullopt;
  return parseSehScopeTable(handler, data, first, rdata->data, rdata->address, rdata->size, begin, {});
}

// The labels an exception description puts into its function.
void AddExceptionLabels(FunctionGraph& graph, uint32_t begin, const ExceptionInfo& info) {
  if (const auto* seh = std::get_if<SehInfo>(&info)) {
    for (const SehScope& scope : seh->scopes) {
      if (scope.begin != 0) graph.addLabel(begin, scope.begin);
      if (scope.end != 0) graph.addLabel(begin, scope.end);
      // A scope without a filter gets no label for its handler.
      if (scope.filter != 0) graph.addLabel(begin, scope.handler);
    }
  } else if (const auto* cxx = std::get_if<CxxEhInfo>(&info)) {
    for (const CxxIpState& entry : cxx->ip_to_state) {
      if (entry.ip != 0) graph.addLabel(begin, entry.ip);
    }
  }
}

void RegisterPdataFunction(CodegenContext& context, uint32_t begin, uint32_t packed) {
  // Bits 8 to 29 hold the length in instructions; shifting by 6 instead of 8 turns it into bytes.
  // A packed word of 0x80001004 means 16 instructions, or 64 bytes, a prolog of 4 instructions,
  // and exception data.
  uint32_t size = (packed >> 6) & 0xFFFFFC;
  // A record of length zero still gets room for one instruction.
  if (size == 0) size = 4;
  std::optional<ExceptionParseResult> exception;
  // The top bit says that the function has exception data.
  if ((packed & 0x80000000u) != 0) {
    const PrologInfo prolog =
        scanProlog(context.view, begin, packed & 0xFF, context.analysis.helper_addresses[kSaveGprLr]);
    exception = ReadExceptionData(context.view, begin);
    if (exception) {
      AnalysisState& state = context.analysis;
      // The handler and data words in front of the function are marked so that they are not taken
      // for instructions.
      state.not_code_ranges[begin - 8] = 8;
      state.eh_funclets.insert(state.eh_funclets.end(), exception->handler_functions.begin(),
                               exception->handler_functions.end());
      // Grows the function to take in the instruction at the highest address its exception data
      // mentions. With begin 0x82001000, size 0x40 and highest address 0x82001050, the size
      // becomes 0x54.
      if (exception->highest_address > RangeEnd(begin, size)) {
        size = ClampSize(uint64_t{exception->highest_address} - begin + 4);
      }
      if (auto* seh = std::get_if<SehInfo>(&exception->description)) {
        seh->frame_size = prolog.frame_size.value_or(0);
        if (!prolog.frame_size && !seh->scopes.empty()) {
          CG_LOG_WARN("SEH function 0x{:08X}: could not determine frame size from prolog", begin);
        }
        const auto& helpers = state.helper_addresses;
        // Save and restore runs both start at register 14 with 4 bytes per entry, so equal offsets
        // mean equal registers: a call to the save run + 0x10 pairs with the restore run + 0x10,
        // both register 18.
        if (prolog.save_call && helpers[kRestGprLr] != 0) {
          seh->restore_helper = helpers[kRestGprLr] + (*prolog.save_call - helpers[kSaveGprLr]);
        }
      }
    }
  }
  context.graph.addFunction(begin, size, FunctionAuthority::kPdata);
  if (exception) {
    // The labels are read from the description before the next statement moves it away.
    AddExceptionLabels(context.graph, begin, exception->description);
    context.graph.setExceptionInfo(begin, std::move(exception->description));
  }
  context.pdata_sizes[begin] = size;
}

// An absent exception directory, or one outside the sections, fails the whole phase. A record that
// cannot be read only ends the loop, and those before it stay registered.
Expected<void> RegisterPdata(CodegenContext& context) {
  const BinaryView& view = context.view;
  if (view.pdata_size == 0) return MakeError(error_code::kNoExceptionData, "Exception DataDirectory not found (size=0)");
  if (view.findSection(view.pdata_address) == nullptr) {
    return MakeError(error_code::kNoExceptionData, "Cannot find section containing PDATA at 0x{:08X}", view.pdata_address);
  }
  CG_LOG_TRACE("Analyze: PDATA base=0x{:08X}, size={}", view.pdata_address, view.pdata_size);
  const uint32_t records = view.pdata_size / kPdataRecordSize;
  size_t added = 0;
  for (uint32_t i = 0; i < records; ++i) {
    // The size comes from the header, so each record is checked on its own.
    const uint64_t at = uint64_t{view.pdata_address} + uint64_t{i} * kPdataRecordSize;
    const uint8_t* record = at + kPdataRecordSize <= (uint64_t{1} << 32)
                                ? ViewBytes(view, static_cast<uint32_t>(at), kPdataRecordSize)
                                : nullptr;
    if (record == nullptr) {
      CG_LOG_WARN("Analyze: PDATA record {} of {} at 0x{:08X} lies outside the image; the remaining "
                  "records are skipped",
                  i, records, at);
      break;
    }
    const uint32_t begin = LoadWord(record);
    // Imports, helpers, declared functions and earlier records keep their entry; for a repeated
    // address the first record counts.
    if (context.graph.hasFunction(begin)) continue;
    RegisterPdataFunction(context, begin, LoadWord(record + 4));
    ++added;
  }
  CG_LOG_TRACE("Analyze: added {} functions from PDATA", added);
  return {};
}

void RegisterFunclets(CodegenContext& context) {
  size_t queued = 0;
  for (const uint32_t address : context.analysis.eh_funclets) {
    // This also drops repeated addresses in the list, as the first one has already become a
    // function.
    if (context.graph.hasFunction(address) || context.graph.isImport(address)) continue;
    // Only the address is known at this point, so the size is given as 0.
    context.graph.addFunction(address, 0, FunctionAuthority::kDiscovered);
    ++queued;
  }
  if (queued != 0) CG_LOG_TRACE("Analyze: queued {} functions from exception handling", queued);
}

// The order matters. Helper addresses must be found before RegisterHelpers and the prolog scans
// use them, and declared functions come before the exception directory because RegisterPdata skips
// addresses already taken. Funclets come last: their list is filled from the directory, and one
// with a record of its own is already registered with its size.
Expected<void> registerEntryPoints(CodegenContext& context) {
  CG_LOG_TRACE("Analyze: registering entry points...");
  TransferConfiguration(context);
  detectSaveRestoreHelpers(context.view, context.analysis.helper_addresses);
  RegisterImports(context);
  RegisterHelpers(context);
  RegisterDeclaredFunctions(context);
  if (auto pdata = RegisterPdata(context); !pdata) return pdata;
  RegisterFunclets(context);
  return {};
}

}  // namespace

namespace phases {

Expected<void> Register(CodegenContext& context, ProgressReporter*) { return registerEntryPoints(context); }

}  // namespace phases
}  // namespace zav::codegen
