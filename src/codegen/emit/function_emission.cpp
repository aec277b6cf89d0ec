#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "codegen/image/address_set.h"
#include "codegen/image/binary_view.h"
#include "codegen/builders/context.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/emit/emit_context.h"
#include "codegen/graph/function_graph.h"
#include "codegen/analysis/function_scanner.h"
#include "codegen/graph/graph_index.h"
#include "codegen/emit/instruction_dispatch.h"
#include "codegen/isa/instruction_fields.h"
#include "codegen/log_categories.h"
#include "codegen/isa/ppc_disassembler.h"

// The C++ text of one function: a first pass over the guest words finds the
// addresses that need labels and declares the mid-asm hooks; the second
// translates each instruction through its builder into a body of its own, so
// that the head can declare exactly the register locals the body names.
namespace zav::codegen {
namespace {

// The words of a block that the view holds: those below the block's end
// whose four bytes lie in the section holding the block's start.
struct BlockWords {
  const uint8_t* data = nullptr;
  uint32_t start = 0;
  uint32_t count = 0;
  bool cut = false;  // the block runs past its section

  uint32_t address(uint32_t k) const { return start + 4 * k; }
  const uint8_t* at(uint32_t k) const { return data + 4 * size_t(k); }
  uint32_t word(uint32_t k) const {
    const uint8_t* p = at(k);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
};

std::optional<BlockWords> MappedWords(const BinaryView& view, const FunctionBlock& block) {
  const BinaryView::Section* section = view.findSection(block.start);
  if (section == nullptr) return std::nullopt;
  const uint32_t offset = block.start - section->address;
  const uint64_t wanted = (uint64_t{block.size} + 3) / 4;
  const uint64_t held = (section->size - offset) / 4;
  return BlockWords{section->data + offset, block.start, static_cast<uint32_t>(std::min(wanted, held)),
                    held < wanted};
}

// The entry's mnemonic with its length, measured once per table entry.
std::string_view Mnemonic(const ppc::OpcodeEntry& entry) {
  static const std::vector<std::string_view> mnemonics = [] {
    std::vector<std::string_view> all;
    for (const ppc::OpcodeEntry& each : ppc::OpcodeTable()) all.emplace_back(each.mnemonic);
    return all;
  }();
  // An entry outside the table (a test's own) is measured each time.
  const auto first = reinterpret_cast<uintptr_t>(ppc::OpcodeTable().data());
  const auto at = reinterpret_cast<uintptr_t>(&entry);
  const size_t index = (at - first) / sizeof(ppc::OpcodeEntry);
  if (at < first || index >= mnemonics.size() || (at - first) % sizeof(ppc::OpcodeEntry) != 0) return entry.mnemonic;
  return mnemonics[index];
}

bool IsConditionalHook(const MidAsmHook& hook) {
  return hook.return_on_true || hook.return_on_false || hook.jump_address_on_true != 0 ||
         hook.jump_address_on_false != 0;
}

std::string HookParameter(const std::string& text) {
  switch (text.empty() ? '\0' : text.front()) {
    case 'c':
      return text == "ctr" ? "PPCRegister& ctr" : "PPCCRRegister& " + text;
    case 'f':
      return text == "fpscr" ? "PPCFPSCRRegister& fpscr" : "PPCRegister& " + text;
    case 'r':
      return "PPCRegister& " + text;
    case 'v':
      return "PPCVRegister& " + text;
    case 'x':
      return "PPCXERRegister& xer";
    default:
      return {};
  }
}

void AppendHookDeclaration(std::string& out, const MidAsmHook& hook) {
  std::string line = fmt::format("extern {} {}(", IsConditionalHook(hook) ? "bool" : "void", hook.name);
  for (const std::string& text : hook.registers) {
    const std::string parameter = HookParameter(text);
    if (parameter.empty()) continue;
    if (line.back() != '(') line += ", ";
    line += parameter;
  }
  out += line + ");\n\n";
}

// Which of the wanted labels land on a word that the second pass writes:
// only those get a label, and only those can be jumped to.
class WordIndex {
 public:
  void add(const BlockWords& words) {
    spans_.push_back({words.start, uint64_t{words.start} + 4 * uint64_t{words.count}});
  }

  // The wanted addresses that are words of the spans, into `kept`.
  void filter(const std::vector<uint32_t>& wanted, AddressSet& kept) {
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<uint64_t> reach;  // the largest end among spans 0..i
    for (const Span& span : spans_) reach.push_back(std::max(span.end, reach.empty() ? 0 : reach.back()));
    for (uint32_t address : wanted) {
      auto i = std::upper_bound(spans_.begin(), spans_.end(), address,
                                [](uint32_t a, const Span& s) { return a < s.start; }) -
               spans_.begin();
      for (; i > 0 && reach[i - 1] > address; --i) {
        const Span& span = spans_[i - 1];
        if (address < span.end && (address - span.start) % 4 == 0) {
          kept.insert(address);
          break;
        }
      }
    }
  }

 private:
  struct Span {
    uint32_t start;
    uint64_t end;
  };
  std::vector<Span> spans_;
};

// A label as the last statement of a block is not C++: the body then ends
// with an empty statement.
void CloseTrailingLabel(std::string& body) {
  std::string_view rest(body);
  while (!rest.empty()) {
    rest.remove_suffix(1);  // the newline that ends the last line
    const size_t start = rest.rfind('\n');
    const std::string_view line = start == std::string_view::npos ? rest : rest.substr(start + 1);
    if (!line.starts_with("\t//")) {
      if (line.starts_with("loc_")) body += "\t;\n";
      return;
    }
    rest = start == std::string_view::npos ? std::string_view() : rest.substr(0, start + 1);
  }
}

// The longest line AppendDeclarations writes ("\tPPCVRegister vTemp{};\n"),
// and the number of lines it writes.
constexpr size_t kLongestDeclaration = 24;

size_t DeclarationCount(const LocalsUsage& usage) {
  const auto count = [](const auto& flags) { return static_cast<size_t>(std::count(flags.begin(), flags.end(), true)); };
  return count(usage.cr) + count(usage.r) + count(usage.f) + count(usage.v) + usage.ctr + usage.xer + usage.reserved +
         usage.env + usage.temp + usage.vTemp + usage.ea;
}

// A declaration of every used local of one register file.
template <size_t N>
void AppendLocals(std::string& out, const std::array<bool, N>& used, std::string_view type,
                  const std::array<register_names::Name, N>& names) {
  for (size_t n = 0; n < N; ++n) {
    if (!used[n]) continue;
    out += '\t';
    out += type;
    out += ' ';
    out += names[n].view();
    out += std::string_view("{};\n");
  }
}

void AppendDeclarations(std::string& out, const LocalsUsage& usage) {
  if (usage.ctr) out += "\tPPCRegister ctr{};\n";
  if (usage.xer) out += "\tPPCXERRegister xer{};\n";
  if (usage.reserved) out += "\tPPCRegister reserved{};\n";
  AppendLocals(out, usage.cr, "PPCCRRegister", register_names::kCrLocal);
  AppendLocals(out, usage.r, "PPCRegister", register_names::kGprLocal);
  AppendLocals(out, usage.f, "PPCRegister", register_names::kFprLocal);
  AppendLocals(out, usage.v, "PPCVRegister", register_names::kVectorLocal);
  if (usage.env) out += "\tPPCContext env{};\n";
  if (usage.temp) out += "\tPPCRegister temp{};\n";
  if (usage.vTemp) out += "\tPPCVRegister vTemp{};\n";
  if (usage.ea) out += "\tuint32_t ea{};\n";
}

// The name of a function the text calls by address.
std::string CalleeName(const EmitContext& context, uint32_t address) {
  const FunctionNode* node = context.context->graph.getFunction(address);
  return node != nullptr ? EmittedName(*node, context) : fmt::format("sub_{:08X}", address);
}

// The handler of an exception scope: the non-volatile locals go back into the
// context (the establisher frame and the handlers read them there), the
// termination handlers run innermost last-listed first, the caller's
// registers are restored, and the exception travels on.
void AppendSehTail(const BuilderContext& tail, const SehInfo& seh) {
  const FunctionNode& function = *tail.function;
  const EmitContext& context = *tail.emit_context;
  tail.emit("\t\t}} SEH_CATCH_ALL {{");
  tail.emit("\t\t\tZAVLOG_WARN(\"SEH exception caught in sub_{:08X}\");", function.address);
  if (tail.hasNonVolatileLocals()) tail.emitLocalsTransfer("\t\t\t", false);
  if (seh.frame_size != 0) {
    tail.emit("\t\t\tctx.r12.s64 = ctx.r31.s64 + {};  // Establisher frame pointer", seh.frame_size);
  }
  for (auto scope = seh.scopes.rbegin(); scope != seh.scopes.rend(); ++scope) {
    if (scope->filter != 0 || scope->handler == 0) continue;
    const std::string name = CalleeName(context, scope->handler);
    tail.reference(name);
    tail.emit("\t\t\t{}(ctx, base);  // __finally handler", name);
  }
  if (seh.restore_helper != 0) {
    const FunctionNode* helper = context.context->graph.getFunction(seh.restore_helper);
    if (helper != nullptr && !helper->name.empty()) {
      tail.reference(helper->name);
      tail.emit("\t\t\t{}(ctx, base);  // Restore caller registers", helper->name);
    }
  }
  tail.emit("\t\t\tSEH_RETHROW;");
  tail.emit("\t\t}} SEH_END");
  tail.emit("\t}}\n");
}

// The body moved one level in: a tab after every newline that a tab follows.
void AppendIndented(std::string& out, const std::string& body) {
  out.reserve(out.size() + body.size() + body.size() / 20);
  size_t at = 0;
  while (at < body.size()) {
    const size_t newline = body.find('\n', at);
    const size_t end = newline == std::string::npos ? body.size() : newline + 1;
    out.append(body, at, end - at);
    if (end < body.size() && body[end] == '\t') out += '\t';
    at = end;
  }
}

// The first pass: the declarations of the hooks used in the function, the
// addresses that get a label, and the jump tables found late for `bctr`
// instructions that neither the configuration nor analysis gave a table.
struct FirstPass {
  // Not sized for the function's range ahead: a configured size may be far
  // larger than the words emitted.
  explicit FirstPass(const FunctionNode& function) : labels(function.address) {}

  std::string declarations;
  AddressSet labels;
  std::unordered_map<uint32_t, JumpTable> late_tables;
};

constexpr uint32_t kBctrWord = 0x4E800420;

bool HasAnalysisTable(const FunctionNode& function, uint32_t bctr) {
  for (const JumpTable& table : function.jump_tables) {
    if (table.bctr_address == bctr) return true;
  }
  return false;
}

AddressRange Extent(const FunctionNode& function) {
  return {function.address, ClampSize(RangeEnd(function.address, function.size))};
}

FirstPass CollectLabels(const FunctionNode& function, const BinaryView& view, const CodegenConfig& config) {
  FirstPass pass(function);
  std::vector<uint32_t> wanted;  // repeats allowed
  WordIndex words_written;
  for (const FunctionBlock& block : function.blocks) {
    const std::optional<BlockWords> words = MappedWords(view, block);
    if (!words) continue;
    words_written.add(*words);
    for (uint32_t k = 0; k < words->count; ++k) {
      const uint32_t at = words->address(k);
      // Links included: a `bl` inside the function becomes a goto.
      if (const auto target = fields::BranchTarget(at, words->word(k))) wanted.push_back(*target);
      const auto table = config.switch_tables.empty() ? config.switch_tables.end() : config.switch_tables.find(at);
      if (table != config.switch_tables.end()) {
        wanted.insert(wanted.end(), table->second.targets.begin(), table->second.targets.end());
      } else if (words->word(k) == kBctrWord && !HasAnalysisTable(function, at)) {
        if (std::optional<JumpTable> late = FunctionScanner(&view).detect_jump_table(at, Extent(function))) {
          CG_LOG_TRACE("Late-detected jump table at 0x{:08X} with {} entries", at, late->targets.size());
          wanted.insert(wanted.end(), late->targets.begin(), late->targets.end());
          pass.late_tables.emplace(at, std::move(*late));
        }
      }
      if (config.midasm_hook.empty()) continue;
      if (const auto hook = config.midasm_hook.find(at); hook != config.midasm_hook.end()) {
        AppendHookDeclaration(pass.declarations, hook->second);
        for (uint32_t jump : {hook->second.jump_address, hook->second.jump_address_on_true,
                              hook->second.jump_address_on_false}) {
          if (jump != 0) wanted.push_back(jump);
        }
      }
    }
  }
  for (const JumpTable& table : function.jump_tables)
    wanted.insert(wanted.end(), table.targets.begin(), table.targets.end());
  words_written.filter(wanted, pass.labels);
  return pass;
}

// Whether the function is the graph's node at its address and no other
// function starts inside its range (BuilderContext::owns_range).
bool OwnsRange(const FunctionNode& function, const EmitContext& context) {
  if (const GraphIndex* index = context.graph_index) {
    return index->getFunction(function.address) == &function &&
           index->nextEntryAfter(function.address) >= RangeEnd(function.address, function.size);
  }
  const auto& nodes = context.context->graph.by_address();
  auto at = nodes.find(function.address);
  if (at == nodes.end() || at->second != &function) return false;
  ++at;
  return at == nodes.end() || at->first >= RangeEnd(function.address, function.size);
}

std::string& BodyBuffer() {
  thread_local std::string buffer;
  return buffer;
}

// Functions share most of their words' decodings.
ppc::DecodeCache& ThreadDecodeCache() {
  thread_local ppc::DecodeCache cache;
  return cache;
}

// The second pass: every word of the mapped blocks, with its label, its
// disassembly and its translation.
class BodyWriter {
 public:
  BodyWriter(const FunctionNode& function, const EmitContext& context, const FirstPass& first)
      : function_(function),
        context_(context),
        config_(*context.config),
        labels_(first.labels),
        late_tables_(first.late_tables),
        labels_written_(function.address),
        owns_range_(OwnsRange(function, context)) {
    body.clear();
    body.reserve(4096);
  }

  void write(const BlockWords& words) {
    for (uint32_t k = 0; k < words.count; ++k) writeWord(words.address(k), words.at(k), words.word(k));
  }

  // A context over the body and the locals, at no instruction.
  BuilderContext tail() {
    return {&body,   &context_, &function_,   nullptr, function_.address,
            nullptr, &usage,    &flush_state, nullptr, &labels_, owns_range_};
  }

  // One buffer serves the bodies of all functions the thread emits: it keeps
  // its room from one function to the next instead of being allocated anew
  // for each.
  std::string& body = BodyBuffer();
  LocalsUsage usage;
  uint32_t flush_state = kFlushModeUnknown;

 private:
  void writeWord(uint32_t at, const uint8_t* raw, uint32_t word) {
    if (labels_.contains(at) && labels_written_.insert(at)) {
      body += std::string_view("loc_");
      AppendPiece(body, Hex{at});
      body += std::string_view(":\n");
      flush_state = kFlushModeUnknown;
    }
    const ppc::PpcDecoded& insn = ThreadDecodeCache().decode(ppc::ThreadDecoderState(), raw, word, at);
    const std::string_view text = insn.text;
    if (insn.entry == nullptr) {
      body += std::string_view("\t// ");
      body += text;
      body += '\n';
      if (word != 0) CG_LOG_WARN("Unable to decode instruction {:X} at {:X}", word, at);
      return;
    }
    const std::string_view mnemonic = Mnemonic(*insn.entry);
    body += std::string_view("\t// ");
    body += mnemonic;
    body += ' ';
    body += text;
    body += '\n';
    BuilderContext builder = tail();
    builder.insn = &insn;
    builder.address = at;
    builder.raw = raw;
    builder.jump_table = pendingTable(at);
    const MidAsmHook* hook = hookAt(at);
    if (hook != nullptr && !hook->after_instruction) builder.emit_midasm_hook();
    if (!DispatchInstruction(insn.entry->id, builder)) {
      CG_LOG_WARN("Unrecognized instruction at 0x{:X}: {}", at, mnemonic);
    }
    if (hook != nullptr && hook->after_instruction) builder.emit_midasm_hook();
  }

  // The configured switch table at the address, else the one found late.
  // (Most configurations have neither tables nor hooks: empty maps are not
  // searched.)
  const JumpTable* pendingTable(uint32_t at) const {
    if (!config_.switch_tables.empty()) {
      if (const auto table = config_.switch_tables.find(at); table != config_.switch_tables.end()) {
        return &table->second;
      }
    }
    if (late_tables_.empty()) return nullptr;
    const auto late = late_tables_.find(at);
    return late == late_tables_.end() ? nullptr : &late->second;
  }

  const MidAsmHook* hookAt(uint32_t at) const {
    if (config_.midasm_hook.empty()) return nullptr;
    const auto hook = config_.midasm_hook.find(at);
    return hook == config_.midasm_hook.end() ? nullptr : &hook->second;
  }

  const FunctionNode& function_;
  const EmitContext& context_;
  const CodegenConfig& config_;
  const AddressSet& labels_;
  const std::unordered_map<uint32_t, JumpTable>& late_tables_;
  AddressSet labels_written_;
  const bool owns_range_;
};

}  // namespace

std::string EmittedName(const FunctionNode& node, const EmitContext& context) {
  if (node.address == context.entry_address) return "xstart";
  return node.name.empty() ? fmt::format("sub_{:08X}", node.address) : node.name;
}

std::string FunctionNode::emitCpp(const EmitContext& context) const {
  std::string out;
  emitCpp(context, out);
  return out;
}

void FunctionNode::emitCpp(const EmitContext& context, std::string& out) const {
  out.clear();
  if (authority == FunctionAuthority::kImport) return;
  const std::string function_name = EmittedName(*this, context);
  if (blocks.empty()) {
    CG_LOG_WARN("Function 0x{:08X} has no blocks - generating stub", address);
    fmt::format_to(std::back_inserter(out),
                   "// STUB: Function at 0x{:08X} has no discovered code blocks\n"
                   "DEFINE_ZAV_FUNC({}) {{\n\tZAV_FUNC_PROLOGUE();\n}}\n\n",
                   address, function_name);
    return;
  }
  const SehInfo* seh = std::get_if<SehInfo>(&exception_info);
  if (seh != nullptr && seh->scopes.empty()) seh = nullptr;
  if (seh != nullptr) CG_LOG_TRACE("Function 0x{:08X} has {} SEH scopes", address, seh->scopes.size());
  const bool wrapped = seh != nullptr && context.config->generate_exception_handlers;

  const FirstPass first = CollectLabels(*this, *context.view, *context.config);
  out += first.declarations;
  fmt::format_to(std::back_inserter(out), "DEFINE_ZAV_FUNC({}) {{\n\tZAV_FUNC_PROLOGUE();\n", function_name);

  BodyWriter writer(*this, context, first);
  for (const FunctionBlock& block : blocks) {
    const std::optional<BlockWords> words = MappedWords(*context.view, block);
    if (!words) {
      CG_LOG_WARN("Block 0x{:08X} in function 0x{:08X} has no mapped data - skipping", block.start, address);
      continue;
    }
    if (words->cut) {
      CG_LOG_WARN(
          "Block 0x{:08X} in function 0x{:08X} runs past its section - its words from 0x{:08X} on are "
          "skipped",
          block.start, address, words->address(words->count));
    }
    writer.write(*words);
  }
  CloseTrailingLabel(writer.body);
  if (wrapped) {
    AppendSehTail(writer.tail(), *seh);
  } else {
    writer.body += "}\n\n";
  }
  // Room for exactly what follows, not the doubling of a growing string.
  out.reserve(out.size() + kLongestDeclaration * DeclarationCount(writer.usage) + writer.body.size() +
              (wrapped ? std::string_view("\tSEH_TRY {\n").size() + writer.body.size() / 20 : 0));
  AppendDeclarations(out, writer.usage);
  if (wrapped) {
    out += "\tSEH_TRY {\n";
    AppendIndented(out, writer.body);
  } else {
    out += writer.body;
  }
}

}  // namespace zav::codegen
