/*
 * Turns a snippet's words into function text. One pass over the words collects the function
 * starts, a second adds an edge for each relative branch that lands on a start, and emission comes
 * last, when all the edges are in place.
 */
#include "groundtruth/snippet_translation.h"

#include <map>
#include <optional>
#include <set>

#include "codegen/emit/emission_test_support.h"
#include "codegen/isa/instruction_fields.h"
#include "zav/error_codes.h"

namespace gt {
namespace {

using zav::codegen::FunctionNode;

struct Branch {
  uint32_t target = 0;
  bool link = false;
};

// The relative `b` or `bc` forms and their targets.
std::optional<Branch> RelativeBranch(uint32_t address, uint32_t word) {
  // The AA bit marks an absolute branch, which is left out.
  if ((word & 2) != 0) return std::nullopt;
  const std::optional<uint32_t> target = zav::codegen::fields::BranchTarget(address, word);
  if (!target) return std::nullopt;
  return Branch{*target, (word & 1) != 0};
}

}  // namespace

zav::Expected<Translation> TranslateSnippet(const Case& c, const Snippet& snippet) {
  if (snippet.words.empty()) return zav::MakeError(zav::error_code::kInvalidInput, "{}: [{}] has no words", c.source, c.name);
  zav::codegen::testing_support::EmissionImage image;
  image.base = snippet.address;
  image.words = snippet.words;
  const uint32_t end = snippet.address + 4 * static_cast<uint32_t>(snippet.words.size());
  const auto address_of = [&](size_t k) { return snippet.address + 4 * static_cast<uint32_t>(k); };

  std::set<uint32_t> starts = {snippet.address};
  for (size_t k = 0; k < snippet.words.size(); ++k) {
    const auto branch = RelativeBranch(address_of(k), snippet.words[k]);
    // A target outside the snippet starts no function here.
    if (branch && branch->link && branch->target >= snippet.address && branch->target < end) {
      starts.insert(branch->target);
    }
  }
  std::map<uint32_t, FunctionNode*> functions;
  for (auto it = starts.begin(); it != starts.end(); ++it) {
    // Six words at 0x1000 with a `bl` to 0x1010 give functions of 0x10 and 8 bytes.
    const uint32_t next = std::next(it) == starts.end() ? end : *std::next(it);
    functions[*it] = &image.function(*it, next - *it);
  }
  for (size_t k = 0; k < snippet.words.size(); ++k) {
    const uint32_t from = address_of(k);
    const auto branch = RelativeBranch(from, snippet.words[k]);
    const auto callee = branch ? functions.find(branch->target) : functions.end();
    // Also skips a plain branch into the middle of a function, since only starts are keys.
    if (callee == functions.end()) continue;
    // The last start at or below `from` owns the word. The snippet's own address is a key, so
    // std::prev has an element to step to.
    FunctionNode& caller = *std::prev(functions.upper_bound(from))->second;
    if (branch->link) {
      caller.addCall(from, callee->second);
    } else if (callee->second != &caller) {
      caller.addTailCall(from, callee->second);
    }
  }

  Translation translation;
  for (const std::string& text : image.emitAll()) translation.text += text;
  translation.entry = zav::codegen::EmittedName(*functions[snippet.address], image.emitContext());
  return translation;
}

}  // namespace gt
