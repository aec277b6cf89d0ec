// Every key of a codegen configuration table and how it is read.

#include <span>
#include <variant>

#include "codegen/config/config_internal.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

using NumberReader = std::optional<uint32_t> (*)(const toml::node*);

// Pairs a field with its reader, because the uint32_t fields do not all accept the same forms. For
// -1, ReadWord yields 0xFFFFFFFF while ReadAddress treats the key as absent.
struct NumberField {
  uint32_t CodegenConfig::*member;
  NumberReader read;
};

using ScalarField = std::variant<std::string CodegenConfig::*, bool CodegenConfig::*,
                                 std::optional<bool> CodegenConfig::*, NumberField>;

// A single-valued key: its name in the table, the field it fills through
// that field's replacement rule, and its name in override lines when that
// differs from the key.
struct ScalarKey {
  std::string_view key;
  // The type of the member pointer picks the reader and the merge rule in ApplyScalars; a
  // NumberField carries its own reader.
  ScalarField field;
  std::string_view log_name = {};

  std::string_view shown() const { return log_name.empty() ? key : log_name; }
};

// The plain switches here go through ReadSwitch, so they take a boolean and treat an integer such
// as 1 as absent, unlike the hook flags read with ReadFlag.
const ScalarKey kTopLevelKeys[] = {
    {"project_name", &CodegenConfig::project_name},
    {"file_path", &CodegenConfig::file_path},
    {"out_directory_path", &CodegenConfig::out_directory_path},
    {"template_dir", &CodegenConfig::template_dir},
    {"skip_lr", &CodegenConfig::skip_lr},
    {"skip_msr", &CodegenConfig::skip_msr},
    {"ctr_as_local", &CodegenConfig::ctr_as_local},
    {"xer_as_local", &CodegenConfig::xer_as_local},
    {"reserved_as_local", &CodegenConfig::reserved_as_local},
    {"cr_as_local", &CodegenConfig::cr_as_local},
    {"non_argument_as_local", &CodegenConfig::non_argument_as_local},
    {"non_volatile_as_local", &CodegenConfig::non_volatile_as_local},
    {"generate_exception_handlers", &CodegenConfig::generate_exception_handlers},
    {"is_dll", &CodegenConfig::is_dll},
    {"longjmp_address", NumberField{&CodegenConfig::longjmp_address, ReadWord}},
    {"setjmp_address", NumberField{&CodegenConfig::setjmp_address, ReadWord}},
};

// These names are looked up inside the [analysis] table, so the key has no prefix; the log name
// adds it to make override lines unambiguous.
const ScalarKey kAnalysisKeys[] = {
    {"max_jump_extension", NumberField{&CodegenConfig::max_jump_extension, ReadAddress},
     "analysis.max_jump_extension"},
    {"data_region_threshold", NumberField{&CodegenConfig::data_region_threshold, ReadAddress},
     "analysis.data_region_threshold"},
};

// Merges the call operators of several lambdas into one overload set for std::visit. The template
// arguments are deduced from the braced lambdas. A new alternative in ScalarField needs a matching
// lambda, or the visit does not compile.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

// Runs through the key list rather than the table, so unknown keys in the table are passed over
// without a log line.
void ApplyScalars(const toml::table& table, std::span<const ScalarKey> keys, CodegenConfig& config) {
  for (const ScalarKey& row : keys) {
    // A missing key gives a null node, which the readers turn into an empty optional. The merge
    // function is called even then and decides what an absent value means.
    const toml::node* node = table.get(row.key);
    std::visit(Overloaded{
                   [&](std::string CodegenConfig::*m) { MergeScalar(config.*m, row.shown(), ReadText(node)); },
                   [&](bool CodegenConfig::*m) { MergeBool(config.*m, row.shown(), ReadSwitch(node)); },
                   [&](std::optional<bool> CodegenConfig::*m) {
                     // Uses the same reader as a plain bool but the optional overload of
                     // MergeBool, so the field can still tell "not set" from false.
                     MergeBool(config.*m, row.shown(), ReadSwitch(node));
                   },
                   [&](const NumberField& f) { MergeScalar(config.*f.member, row.shown(), f.read(node)); },
               },
               row.field);
  }
}

// Appends every element of the array that has the word form.
template <typename Add>
void ForEachWord(const toml::array* array, Add add) {
  // Null stands both for a missing key and for a key whose value is not an array; either way there
  // is nothing to add.
  if (array == nullptr) return;
  for (const toml::node& element : *array) {
    // Elements are judged one by one: [16, "x", 32] passes on 16 and 32 and drops the text.
    if (const std::optional<uint32_t> word = ReadWord(&element)) add(*word);
  }
}

// Stores an entry keyed by address, replacing an earlier one whole.
template <typename Map, typename Value>
void StoreEntry(Map& map, uint32_t address, Value&& value, std::string_view label, std::string_view source) {
  // Has to come before the insertion, after which an earlier entry could no longer be told from a
  // new one.
  if (map.contains(address)) CG_LOG_DEBUG("[config]   {} 0x{:08X} overridden from {}", label, address, source);
  // Fields are not merged. If an included file gives a function a name and a later table gives the
  // same address just a size, the stored name ends up empty.
  map.insert_or_assign(address, std::forward<Value>(value));
}

// Visits the tables of an array of tables; other elements are logged.
template <typename Apply>
void ForEachEntry(const toml::table& table, std::string_view section, Apply apply) {
  // Null when the section is missing or is not an array, for example a table written with single
  // brackets; nothing is logged then.
  const toml::array* entries = table.get_as<toml::array>(section);
  if (entries == nullptr) return;
  for (const toml::node& element : *entries) {
    if (const toml::table* entry = element.as_table()) {
      // The callback's return ends the handling of one entry, so a bad entry does not stop those
      // after it.
      apply(*entry);
    } else {
      CG_LOG_ERROR("Invalid [[{}]] entry: expected table", section);
    }
  }
}

void ApplyAnalysis(const toml::table& table, CodegenConfig& config) {
  const toml::table* analysis = table.get_as<toml::table>("analysis");
  if (analysis == nullptr) return;
  ApplyScalars(*analysis, kAnalysisKeys, config);
  // Handlers pile up over all tables instead of replacing each other. Duplicates may arise here;
  // FinalizeConfig sorts the list and removes them.
  ForEachWord(analysis->get_as<toml::array>("exception_handler_funcs"),
              [&](uint32_t address) { config.exception_handler_funcs.push_back(address); });
}

void ApplyZavcrt(const toml::table& table, CodegenConfig& config, std::string_view source) {
  const toml::table* routines = table.get_as<toml::table>("zavcrt");
  if (routines == nullptr) return;
  size_t count = 0;
  for (const auto& [key, node] : *routines) {
    // An entry without the word form is skipped silently and leaves an earlier address for that
    // name in place.
    const std::optional<uint32_t> address = ReadWord(&node);
    if (!address) continue;
    std::string name(key.str());
    // Looks the old address up first, because the debug line shows both it and the new one.
    if (auto it = config.zavcrt.find(name); it != config.zavcrt.end()) {
      CG_LOG_DEBUG("[config]   [zavcrt] {} overridden: 0x{:08X} -> 0x{:08X}", name, it->second, *address);
    }
    // The name is moved from here, so it must not be used after this line.
    config.zavcrt.insert_or_assign(std::move(name), *address);
    // Counts replaced entries as well as new ones.
    ++count;
  }
  if (count != 0) CG_LOG_DEBUG("[config]   [zavcrt] added/updated {} entries from {}", count, source);
}

void ApplyFunctions(const toml::table& table, CodegenConfig& config, std::string_view source) {
  const toml::table* functions = table.get_as<toml::table>("functions");
  if (functions == nullptr) return;
  size_t count = 0;
  for (const auto& [key, node] : *functions) {
    // Keys are hexadecimal with or without the prefix, so "0x1000" and "1000" are two keys in TOML
    // but one address here. The one visited later replaces the other.
    const std::optional<uint32_t> address = ParseFunctionAddressKey(key.str());
    if (!address) {
      CG_LOG_ERROR("Invalid function address key: {}", key.str());
      continue;
    }
    const toml::table* entry = node.as_table();
    if (entry == nullptr) {
      CG_LOG_ERROR("Invalid [functions] entry at 0x{:08X}: expected table", *address);
      continue;
    }
    FunctionConfig function;
    // An absent or unreadable number becomes 0, the record's mark for "not given", so writing size
    // = 0 has the same effect as leaving it out.
    function.size = ReadAddress(entry->get("size")).value_or(0);
    function.end = ReadAddress(entry->get("end")).value_or(0);
    function.name = ReadText(entry->get("name")).value_or("");
    function.parent = ReadAddress(entry->get("parent")).value_or(0);
    function.share_registers = ReadFlag(entry->get("share_registers"));
    // With both given, sizeAt would use size and ignore end, so the entry is refused rather than
    // one of them silently winning.
    if (function.size != 0 && function.end != 0) {
      CG_LOG_ERROR("Function 0x{:08X}: cannot specify both 'size' and 'end'", *address);
      continue;
    }
    // The end is exclusive, so it must lie above the address: for 0x1000 an end of 0x1000 is
    // refused, while 0x1004 gives a size of 4. An entry with neither size nor end passes both
    // checks.
    if (function.end != 0 && function.end <= *address) {
      CG_LOG_ERROR("Function 0x{:08X}: 'end' (0x{:08X}) must be greater than address", *address,
                   function.end);
      continue;
    }
    // Reached after all checks, so a refused entry leaves one stored earlier for the same address
    // untouched.
    StoreEntry(config.functions, *address, std::move(function), "[functions]", source);
    ++count;
  }
  if (count != 0) CG_LOG_DEBUG("[config]   [functions] added/updated {} entries from {}", count, source);
}

void ApplyInvalidInstructions(const toml::table& table, CodegenConfig& config, std::string_view source) {
  ForEachEntry(table, "invalid_instructions", [&](const toml::table& entry) {
    const std::optional<uint32_t> data = ReadAddress(entry.get("data"));
    const std::optional<uint32_t> size = ReadAddress(entry.get("size"));
    // Tests for presence, not for a non-zero value. When both keys are missing, the first alone is
    // reported.
    if (!data) {
      CG_LOG_ERROR("Missing 'data' in [[invalid_instructions]] entry");
    } else if (!size) {
      CG_LOG_ERROR("Missing 'size' in [[invalid_instructions]] entry");
    } else {
      // The `data` address becomes the key and `size` the byte count stored under it.
      StoreEntry(config.invalid_instructions, *data, *size, "[[invalid_instructions]]", source);
    }
  });
}

void ApplySwitchTables(const toml::table& table, CodegenConfig& config, std::string_view source) {
  ForEachEntry(table, "switch_tables", [&](const toml::table& entry) {
    const std::optional<uint32_t> address = ReadAddress(entry.get("address"));
    const std::optional<uint32_t> index_register = ReadAddress(entry.get("register"));
    const toml::array* labels = entry.get_as<toml::array>("labels");
    if (!address) {
      CG_LOG_ERROR("Missing 'address' in [[switch_tables]] entry");
      // Leaves the callback for this entry; ForEachEntry carries on with the next one.
      return;
    }
    if (!index_register) {
      CG_LOG_ERROR("Missing 'register' in [[switch_tables]] entry");
      return;
    }
    if (labels == nullptr) {
      CG_LOG_ERROR("Missing 'labels' in [[switch_tables]] entry");
      return;
    }
    JumpTable jump_table;
    jump_table.bctr_address = *address;
    jump_table.index_register = static_cast<uint8_t>(*index_register & 0xFF);
    // Targets keep the order in which the labels are written.
    ForEachWord(labels, [&](uint32_t target) { jump_table.targets.push_back(target); });
    // Tests the collected targets, not the array itself, so labels made up entirely of unusable
    // elements are refused as well.
    if (jump_table.targets.empty()) {
      CG_LOG_ERROR("Empty 'labels' array in [[switch_tables]] at 0x{:08X}", *address);
      return;
    }
    // Taken now because the table is moved into the map on the next line, while the log line after
    // it still needs the count.
    const size_t label_count = jump_table.targets.size();
    StoreEntry(config.switch_tables, *address, std::move(jump_table), "[[switch_tables]]", source);
    CG_LOG_DEBUG("Loaded manual switch table at 0x{:08X} with {} labels", *address, label_count);
  });
}

// The two consistency checks of a hook; each logs, neither drops the hook.
void CheckHook(const MidAsmHook& hook) {
  // Compares each return flag with the jump for the same outcome. Returning on true and jumping on
  // false is a legal pair: the outcomes differ, so neither check reports it.
  if ((hook.return_ && hook.jump_address != 0) || (hook.return_on_true && hook.jump_address_on_true != 0) ||
      (hook.return_on_false && hook.jump_address_on_false != 0)) {
    CG_LOG_ERROR("{}: can't return and jump at the same time", hook.name);
  }
  // An address of 0 means no jump, so an explicit jump_address = 0 does not make the hook direct.
  const bool direct = hook.return_ || hook.jump_address != 0;
  const bool conditional = hook.return_on_true || hook.return_on_false || hook.jump_address_on_true != 0 ||
                           hook.jump_address_on_false != 0;
  // Independent of the check above: a hook with return, jump_address and return_on_true set is
  // reported by both.
  if (direct && conditional) CG_LOG_ERROR("{}: can't mix direct and conditional return/jump", hook.name);
}

void ApplyMidAsmHooks(const toml::table& table, CodegenConfig& config, std::string_view source) {
  ForEachEntry(table, "midasm_hook", [&](const toml::table& entry) {
    // The address and the name are the two required keys; the rest fall back to false, 0 or an
    // empty list.
    const std::optional<uint32_t> address = ReadAddress(entry.get("address"));
    if (!address) {
      CG_LOG_ERROR("Missing 'address' in [[midasm_hook]] entry");
      return;
    }
    std::optional<std::string> name = ReadText(entry.get("name"));
    if (!name) {
      CG_LOG_ERROR("Missing 'name' in [[midasm_hook]] entry");
      return;
    }
    MidAsmHook hook;
    hook.name = std::move(*name);
    if (const toml::array* registers = entry.get_as<toml::array>("registers")) {
      for (const toml::node& element : *registers) {
        // Keeps the written order and skips elements that are not strings.
        if (std::optional<std::string> text = ReadText(&element)) hook.registers.push_back(std::move(*text));
      }
    }
    // ReadFlag also takes integers, so return = 1 means the same as return = true.
    hook.return_ = ReadFlag(entry.get("return"));
    hook.return_on_true = ReadFlag(entry.get("return_on_true"));
    hook.return_on_false = ReadFlag(entry.get("return_on_false"));
    hook.jump_address = ReadAddress(entry.get("jump_address")).value_or(0);
    hook.jump_address_on_true = ReadAddress(entry.get("jump_address_on_true")).value_or(0);
    hook.jump_address_on_false = ReadAddress(entry.get("jump_address_on_false")).value_or(0);
    hook.after_instruction = ReadFlag(entry.get("after_instruction"));
    // Has to run before StoreEntry, which moves the hook away.
    CheckHook(hook);
    StoreEntry(config.midasm_hook, *address, std::move(hook), "[[midasm_hook]]", source);
  });
}

void ApplyIndirectCalls(const toml::table& table, CodegenConfig& config) {
  ForEachWord(table.get_as<toml::array>("indirect_calls"), [&](uint32_t address) {
    // A set, so the same address listed twice, or in two files, is kept once. Nothing can be
    // overridden, hence no source parameter.
    config.indirect_calls.insert(address);
    CG_LOG_DEBUG("Loaded known indirect call hint at 0x{:08X}", address);
  });
}

}  // namespace

// Each helper fills fields that no other one touches, so their order affects the log and not the
// result. What does matter is the order in which ApplyToml is called for different tables, since
// later values replace earlier ones.
void ApplyToml(const toml::table& table, CodegenConfig& config, std::string_view source) {
  ApplyScalars(table, kTopLevelKeys, config);
  ApplyAnalysis(table, config);
  ApplyZavcrt(table, config, source);
  ApplyFunctions(table, config, source);
  ApplyInvalidInstructions(table, config, source);
  ApplySwitchTables(table, config, source);
  ApplyMidAsmHooks(table, config, source);
  ApplyIndirectCalls(table, config);
}

}  // namespace zav::codegen
