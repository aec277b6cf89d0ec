/*
 * Turns linked PPC test images and their assembly sources into C++ files with the recompiled
 * functions and the test cases for them. The images are emitted first, and the addresses that
 * produced code are gathered per image in one shared collection. Those addresses, matched with the
 * symbol maps, tell which assembly labels have a generated function, and only then are the
 * assembly files read for specs. The collected data goes through four templates. Registering the
 * command only stores the work as a pending action instead of running it.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "codegen/image/binary_view.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/config/config.h"
#include "codegen/emit/emit_context.h"
#include "codegen/log_categories.h"
#include "codegen/output/template_registry.h"
#include "codegen/image/test_module.h"
#include "corvane/commands/commands.h"
#include "corvane/commands/test_recompiler.h"
#include "corvane/commands/test_spec_reader.h"
#include "corvane/presentation.h"
#include "zav/error_codes.h"
#include "zav/runtime/nm_map.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

// Test images are linked with -Ttext=0x82010000.
constexpr uint32_t kTestBase = 0x82010000;

struct RecompileTestsArgs {
  std::string bin_dir;
  std::string asm_dir;
  std::string output;
};

using SymbolMap = std::map<uint64_t, std::string>;
using EmittedSet = std::map<std::string, std::unordered_set<uint64_t>>;
using LabelMap = std::unordered_map<std::string, std::string>;

// The function list and the label map, and so each test's symbol, take their names from here:
// "instr_addi" at 0x82010000 gives "instr_addi_82010000".
std::string FunctionName(std::string_view stem, uint64_t address) {
  return fmt::format("{}_{:X}", stem, address);
}

// A map that cannot be parsed and one without usable symbols both give an empty result, which
// callers treat as no symbols. Names that are empty or start with a dot are left out.
SymbolMap LoadMapSymbols(const std::string& path) {
  zav::runtime::MapParseOptions options;
  options.base_address = kTestBase;
  const auto parsed = zav::runtime::ParseNmMap(path, options);
  SymbolMap symbols;
  if (!parsed) return symbols;
  for (const zav::runtime::MapSymbol& symbol : *parsed) {
    if (symbol.name.empty() || symbol.name.starts_with('.')) continue;
    // Keeps the low 32 bits, so that the keys compare with 32-bit image addresses:
    // 0xFFFFFFFF82010000 becomes 0x82010000. Of several symbols at one address the last one read
    // stays.
    symbols[static_cast<uint32_t>(symbol.address)] = symbol.name;
  }
  return symbols;
}

// What the emission of all images collects.
struct Emission {
  // Image stem to the addresses whose functions produced text; a stem without such a function has
  // no entry.
  EmittedSet emitted;
  nlohmann::json functions = nlohmann::json::array();
  std::string code;
};

std::string MapPath(std::string_view bin_dir, std::string_view stem) {
  return fmt::format("{}/{}.map", bin_dir, stem);
}

// Pairs by order alone: the first line that counts as a label goes to the lowest address, the
// second to the next. With addresses 0x82010000 and 0x82010010, the labels "a:" and "b:" get them
// in that order. Reading stops when the addresses run out.
void AddPairedLabels(std::string_view asm_dir, const std::string& stem,
                     const std::unordered_set<uint64_t>& addresses, LabelMap& labels) {
  std::vector<uint64_t> sorted(addresses.begin(), addresses.end());
  std::sort(sorted.begin(), sorted.end());
  std::ifstream in(fmt::format("{}/{}.s", asm_dir, stem));
  std::size_t next = 0;
  for (std::string line; next < sorted.size() && std::getline(in, line);) {
    if (line.empty() || std::string_view("#*/\t .").find(line.front()) != std::string_view::npos) {
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    labels.emplace(line.substr(0, colon), FunctionName(stem, sorted[next++]));
  }
}

// All images share one label map and `emplace` keeps the first entry, so a label name must be
// unique across images to reach its own function.
LabelMap BuildLabelMap(const EmittedSet& emitted, std::string_view bin_dir,
                       std::string_view asm_dir) {
  LabelMap labels;
  for (const auto& [stem, addresses] : emitted) {
    const SymbolMap symbols = LoadMapSymbols(MapPath(bin_dir, stem));
    if (symbols.empty()) {
      AddPairedLabels(asm_dir, stem, addresses, labels);
      continue;
    }
    for (const auto& [address, name] : symbols) {
      // A symbol without emitted code gets no entry, which later drops its label from the tests.
      if (addresses.contains(address)) labels.emplace(name, FunctionName(stem, address));
    }
  }
  return labels;
}

// The tests of "<asm_dir>/<stem>.s"; a file that cannot be opened gives none.
std::vector<TestSpec> ParseTestSpecs(std::string_view asm_dir, std::string_view stem,
                                     const LabelMap& labels) {
  const std::string path = fmt::format("{}/{}.s", asm_dir, stem);
  std::ifstream in(path);
  if (!in) {
    CORE_LOG_WARN("Unable to open assembly file: {}", path);
    return {};
  }
  return ReadTestSpecs(in, labels);
}

nlohmann::json StateJson(const std::vector<RegisterSpec>& registers,
                         const std::vector<MemorySpec>& memory) {
  return {{"registers", RegisterSpecsToJson(registers)}, {"memory", MemorySpecsToJson(memory)}};
}

// Walks the stems in sorted order because the set is a std::map, so the order of the tests does
// not depend on the folder listing.
nlohmann::json TestCases(const EmittedSet& emitted, std::string_view asm_dir,
                         const LabelMap& labels) {
  nlohmann::json tests = nlohmann::json::array();
  for (const auto& [stem, addresses] : emitted) {
    const std::string category = TestCategory(stem);
    for (const TestSpec& spec : ParseTestSpecs(asm_dir, stem, labels)) {
      tests.push_back({
          {"name", TestCaseName(stem, spec.name)},
          {"category", category},
          {"stem", stem},
          {"symbol", spec.symbol},
          {"inputs", StateJson(spec.registers_in, spec.memory_in)},
          {"outputs", StateJson(spec.registers_out, spec.memory_out)},
      });
    }
  }
  return tests;
}

// The ".bin" files of the folder, in the order it lists them.
zav::Expected<std::vector<fs::path>> ListImages(std::string_view bin_dir) {
  std::error_code error;
  fs::directory_iterator it(fs::path(bin_dir), error);
  std::vector<fs::path> images;
  // A failed step makes the iterator equal to the end and sets `error`, so the check after the
  // loop covers both opening and reading the folder.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".bin") images.push_back(it->path());
  }
  if (error) return zav::MakeError(zav::error_code::kOperationFailed, "Cannot read bin folder {}: {}", bin_dir, error.message());
  return images;
}

zav::Expected<> RecompileTests(std::string_view bin_dir, std::string_view asm_dir,
                               std::string_view output) {
  const ui::SectionEntry rows[] = {{"Bin dir", std::string(bin_dir)},
                                   {"ASM dir", std::string(asm_dir)},
                                   {"Output dir", std::string(output)}};
  ui::Section("Recompiling PPC tests:", rows);

  std::error_code error;
  fs::create_directories(fs::path(output), error);
  if (error) {
    return zav::MakeError(zav::error_code::kOperationFailed, "Cannot create output folder {}: {}", output, error.message());
  }
  if (!fs::is_directory(fs::path(asm_dir), error)) {
    return zav::MakeError(zav::error_code::kOperationFailed, "Cannot read asm folder {}", asm_dir);
  }
  const auto images = ListImages(bin_dir);
  if (!images) return std::unexpected(images.error());

  Emission emission;
  // A lambda rather than a helper, so that its log lines name this command.
  const auto emit_image = [&](const fs::path& file) {
    // A problem with one image skips only that image; the run goes on and can still succeed.
    const std::string stem = file.stem().string();
    CORE_LOG_DEBUG("Processing binary file: {}", stem);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      CORE_LOG_WARN("Failed to load binary file: {}", file.string());
      return;
    }
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (image.empty()) return;
    const std::string map_path = MapPath(bin_dir, stem);
    const SymbolMap symbols = LoadMapSymbols(map_path);
    if (symbols.empty()) {
      CORE_LOG_ERROR("No symbols found in map file: {}", map_path);
      return;
    }

    // `image` is declared before the module and the context, so it is destroyed after them and the
    // pointers passed below stay valid.
    const auto size = static_cast<uint32_t>(image.size());
    zav::codegen::TestModule module;
    module.setName(stem);
    module.setImage(kTestBase, image.data(), size);
    zav::codegen::CodegenConfig config;
    config.out_directory_path = std::string(output);
    zav::codegen::CodegenContext context(zav::codegen::BinaryView::fromModule(module),
                                         std::move(config));
    zav::codegen::AddTestFunctions(context.graph, stem, symbols, kTestBase, image.data(), size);
    CORE_LOG_DEBUG("  Found {} functions", context.graph.size());

    zav::codegen::EmitContext emit;
    // These pointers refer into `context`, which therefore must live until the last node has been
    // emitted.
    emit.view = &context.view;
    emit.config = &context.config;
    emit.context = &context;
    emit.entry_address = 0;  // no test function is emitted as xstart
    for (const auto& [address, node] : context.graph.by_address()) {
      const std::string text = node->emitCpp(emit);
      // A function without text is left out of the address set, the function list and the code
      // alike, so the three stay in step.
      if (text.empty()) continue;
      emission.emitted[stem].insert(address);
      emission.functions.push_back({{"name", FunctionName(stem, address)}});
      emission.code += text;
    }
    emission.code += "\n";
  };
  for (const fs::path& image : *images) emit_image(image);
  // Needs the address sets of all images, so it comes after the loop; the test cases below then
  // need the finished labels.
  const LabelMap labels = BuildLabelMap(emission.emitted, bin_dir, asm_dir);
  // The base values are kTestBase as hex digits without a prefix and have to change together with
  // it.
  const nlohmann::json data = {
      {"functions", emission.functions},
      {"functions_code", emission.code},
      {"image_base", "82010000"},
      {"image_size", "100000"},
      {"code_base", "82010000"},
      {"code_size", "100000"},
      {"tests", TestCases(emission.emitted, asm_dir, labels)},
  };

  zav::codegen::TemplateRegistry registry;
  const auto write_test_file = [&](const std::string& id,
                                   std::string_view name) -> zav::Expected<> {
    const std::string text = registry.render(id, data);
    const std::string path = fmt::format("{}/{}", output, name);
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // Closing before the check makes a failed flush count as a write error.
    out.close();
    if (!out) return zav::MakeError(zav::error_code::kOperationFailed, "Failed to write {}", path);
    return {};
  };
  const std::pair<const char*, const char*> files[] = {
      {"test/ppc_config_h", "ppc_config.h"},
      {"test/ppc_test_decls_h", "ppc_test_decls.h"},
      {"test/ppc_test_functions_cpp", "ppc_test_functions.cpp"},
      {"test/ppc_test_cases_cpp", "ppc_test_cases.cpp"},
  };
  for (const auto& [id, name] : files) {
    // The first failure ends the run; files written before it stay in the output folder.
    if (auto written = write_test_file(id, name); !written) return written;
  }
  CORE_LOG_TRACE("Generated {} test cases", data.at("tests").size());
  return {};
}

}  // namespace

// Strips what the stem already says. For the stem instr_addi, the label test_addi gives
// "addi.test" and an unrelated label loop gives "addi.loop"; under a seq_ stem, the label basic
// gives "seq.basic".
std::string TestCaseName(std::string_view stem, std::string_view label) {
  if (stem.starts_with("instr_")) {
    const std::string rest(stem.substr(6));
    const std::string prefix = "test_" + rest;
    // The underscore belongs to the match: without it the stem instr_add would also claim
    // test_addi_1, which now gives "add.test_addi_1".
    if (label.starts_with(prefix + "_")) {
      return rest + ".test_" + std::string(label.substr(prefix.size() + 1));
    }
    if (label == prefix) return rest + ".test";
    return rest + "." + std::string(label);
  }
  if (stem.starts_with("seq_")) {
    if (label.starts_with("seq_")) return "seq.test_" + std::string(label.substr(4));
    return "seq." + std::string(label);
  }
  return std::string(stem) + "." + std::string(label);
}

// The first match wins, so the order of the checks decides: instr_fadd holds both "add" and "_f"
// and counts as arithmetic, while instr_fmr gets as far as "_f" and counts as floating point.
std::string TestCategory(std::string_view stem) {
  const auto contains_any = [stem](std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [stem](std::string_view part) { return stem.find(part) != stem.npos; });
  };
  if (contains_any({"add", "sub", "mul", "div"})) return "arithmetic";
  if (contains_any({"cmp"})) return "comparison";
  if (contains_any({"and", "or", "xor", "rl"})) return "logical";
  if (stem.starts_with('f') || contains_any({"_f"})) return "floating_point";
  if (stem.starts_with('v') || contains_any({"_v"})) return "vector";
  if (stem.starts_with('l') || stem.starts_with("st")) return "memory";
  return "misc";
}

void RegisterRecompileTests(CLI::App& app, const CliContext& /*context*/,
                            PendingAction& pending_action) {
  CLI::App* command =
      app.add_subcommand("recompile-tests", "Generate Catch2 tests from PPC assembly");
  command->fallthrough();
  // Shared ownership keeps the strings alive after this function returns, through both the
  // callback and the stored action.
  auto args = std::make_shared<RecompileTestsArgs>();
  command->add_option("--bin-dir", args->bin_dir, "Directory containing linked .bin and .map files")
      ->type_name("PATH")
      ->required();
  command->add_option("--asm-dir", args->asm_dir, "Directory containing .s assembly source files")
      ->type_name("PATH")
      ->required();
  command->add_option("--output", args->output, "Output path for recompile-tests")
      ->type_name("PATH")
      ->required();
  // Captures `pending_action` by reference, so that object must exist until parsing has run the
  // callback.
  command->callback([args, &pending_action] {
    pending_action = [args] { return RecompileTests(args->bin_dir, args->asm_dir, args->output); };
  });
}

}  // namespace corvane::cli
