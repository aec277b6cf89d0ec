/*
 * Turns translated snippets into a native executable and runs it. RunNative collects the functions
 * the translations define, writes them with a lookup table into one source file, and writes the
 * runs into a binary input file. It then compiles, links and starts the program. A function's
 * position in the collected list ties the two files together: the input file names a run's entry
 * by that index.
 */
#include "groundtruth/native_program.h"

#include <charconv>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "groundtruth/native/gt_wire.h"
#include "zav/error_codes.h"

namespace gt {
namespace {

using namespace std::chrono_literals;
using wire::AppendBe32;

constexpr auto kCompileTimeout = 120s;
constexpr auto kRunTimeout = 20s;

// The address in a name of the form sub_XXXXXXXX, or 0.
uint32_t AddressInName(std::string_view name) {
  // Four characters of prefix and eight hex digits make twelve.
  if (name.size() != 12 || !name.starts_with("sub_")) return 0;
  uint32_t address = 0;
  const auto [end, error] = std::from_chars(name.data() + 4, name.data() + 12, address, 16);
  // The end check refuses names whose digits stop early: sub_82000400 gives 0x82000400, while
  // sub_8200zz00 parses only four digits and gives 0.
  return error == std::errc() && end == name.data() + 12 ? address : 0;
}

zav::Expected<void> WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A failed open also leaves the stream in a failed state, so this test covers it too.
  if (!out) return zav::MakeError(zav::error_code::kOperationFailed, "cannot write {}", path.string());
  return {};
}

}  // namespace

std::vector<std::string> DefinedFunctions(std::string_view text) {
  static const std::regex kDefine(R"(DEFINE_ZAV_FUNC\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*\))");
  std::vector<std::string> names;
  // The regex iterators walk a std::string, which must outlive them; each captured name is copied
  // out.
  const std::string copy(text);
  for (auto it = std::sregex_iterator(copy.begin(), copy.end(), kDefine); it != std::sregex_iterator();
       ++it) {
    names.push_back((*it)[1].str());
  }
  return names;
}

zav::Expected<ProcessResult> RunNative(const Toolchain& tools,
                                       const std::vector<Translation>& translations,
                                       const std::vector<uint32_t>& entry_addresses,
                                       const std::vector<Run>& runs,
                                       const std::filesystem::path& dir) {
  // Every defined function with the address it stands for.
  std::vector<std::pair<std::string, uint32_t>> functions;
  std::map<std::string, size_t> index_of;
  for (size_t t = 0; t < translations.size(); ++t) {
    for (const std::string& name : DefinedFunctions(translations[t].text)) {
      // All translations share one source file, so a name may be defined only once across them.
      if (index_of.contains(name)) return zav::MakeError(zav::error_code::kInvalidInput, "two translations define {}", name);
      index_of[name] = functions.size();
      // An entry stands for its case's address whatever its name is; other functions get theirs
      // from the name, or 0.
      const uint32_t address = name == translations[t].entry ? entry_addresses[t] : AddressInName(name);
      functions.emplace_back(name, address);
    }
    if (!index_of.contains(translations[t].entry)) {
      return zav::MakeError(zav::error_code::kInvalidInput, "the translation does not define its entry {}", translations[t].entry);
    }
  }

  std::ostringstream source;
  source << "// Translations under test, written by the ground-truth harness.\n";
  // Declaring everything first lets a translation call functions defined further down. No include
  // precedes these lines, so the compile flags must supply the macros.
  for (const auto& [name, address] : functions) source << "DECLARE_ZAV_FUNC(" << name << ");\n";
  for (const Translation& translation : translations) source << "\n" << translation.text << "\n";
  // The header's extern declarations give the const table and count external linkage; without them
  // the driver object could not link to either.
  source << "#include \"gt_functions.h\"\n\nconst GtFunction gt_functions[] = {\n";
  for (const auto& [name, address] : functions) source << fmt::format("    {{&{}, 0x{:08X}u}},\n", name, address);
  source << "};\nconst size_t gt_function_count = " << functions.size() << ";\n";
  const std::string text = source.str();
  if (auto written = WriteFile(dir / "functions.cpp", text.data(), text.size()); !written) {
    return std::unexpected(written.error());
  }

  std::vector<uint8_t> input;
  AppendBe32(input, static_cast<uint32_t>(runs.size()));
  for (const Run& run : runs) {
    // The check above guarantees that the entry is in the map, so operator[] finds it rather than
    // inserting index 0.
    AppendBe32(input, static_cast<uint32_t>(index_of[translations[run.case_index].entry]));
    const auto state = EncodeState(run.input);
    input.insert(input.end(), state.begin(), state.end());
    const auto patches = EncodePatchList(run.patches);
    // The patch list is preceded by its size; the watch list is not and relies on its end entry.
    AppendBe32(input, static_cast<uint32_t>(patches.size()));
    input.insert(input.end(), patches.begin(), patches.end());
    const auto watches = EncodeWatchList(run.watches);
    input.insert(input.end(), watches.begin(), watches.end());
  }
  if (auto written = WriteFile(dir / "input.bin", input.data(), input.size()); !written) {
    return std::unexpected(written.error());
  }

  std::vector<std::string> compile = {tools.clangxx};
  compile.insert(compile.end(), tools.compile_flags.begin(), tools.compile_flags.end());
  compile.insert(compile.end(), {"-c", (dir / "functions.cpp").string(), "-o", (dir / "functions.o").string()});
  if (auto done = RunTool(compile, kCompileTimeout); !done) return std::unexpected(done.error());
  std::vector<std::string> link = {tools.host_linker, "-o", (dir / "native").string(), tools.driver_object,
                                   (dir / "functions.o").string()};
  link.insert(link.end(), tools.link_items.begin(), tools.link_items.end());
  if (auto done = RunTool(link, kCompileTimeout); !done) return std::unexpected(done.error());

  // A crash or timeout still returns a ProcessResult, so the caller can use the records written
  // before it.
  return RunProcess({(dir / "native").string(), (dir / "input.bin").string()}, kRunTimeout);
}

}  // namespace gt
