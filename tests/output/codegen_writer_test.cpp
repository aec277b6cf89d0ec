/*
 * Runs the code writer on a small hand-built function graph and inspects the files it leaves in a
 * scratch folder. Each write reports its files in three lists, written, unchanged and deleted, and
 * most tests compare these with the expected names and then look at the disk. The context lives
 * through a whole test, so a second write sees the graph, names and files the first one left.
 * Captured log text shows why something was refused or ignored.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/config/codegen_flags.h"
#include "codegen/output/codegen_writer.h"
#include "codegen/config/config_test_support.h"
#include "codegen/emit/emit_context.h"
#include "codegen/output/output_files.h"
#include "codegen/output/output_stamp.h"
#include "output/context_support.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;
using testing_support::MakeContext;
using testing_support::ScratchDir;
using Names = std::vector<std::string>;

namespace fs = std::filesystem;

// The files of one write, in queue order, for a partition of `count` files.
Names ExpectedFiles(std::size_t count, const std::string& project = "game") {
  // The order matters because tests compare whole lists. The shared files come first, then a
  // header and source for each partition number, and the two files without the project prefix
  // close the list.
  Names files = {project + "_pch.h", project + "_funcs.h", project + "_init.h", project + "_init.cpp",
                 project + "_register.cpp"};
  for (std::size_t i = 0; i < count; ++i) {
    files.push_back(project + "_funcs." + std::to_string(i) + ".h");
    files.push_back(project + "_recomp." + std::to_string(i) + ".cpp");
  }
  files.push_back("codegen.partition.json");
  files.push_back("sources.cmake");
  return files;
}

// Restores the file budget flag that a test changes.
class BudgetFlag {
 public:
  // The flag is shared by the whole process, so the old value is saved before the new one is set;
  // a budget left behind would change how later tests split their output.
  explicit BudgetFlag(uint32_t value) : saved_(flag_max_file_size_bytes()) { flag_max_file_size_bytes() = value; }
  ~BudgetFlag() { flag_max_file_size_bytes() = saved_; }

 private:
  uint32_t saved_;
};

// An executable with a few functions (stub bodies: no blocks), written to
// <scratch>/out; the project folder is the scratch folder.
class CodegenWriterTest : public ::testing::Test {
 protected:
  // One executable section covers 0x82001000 to 0x82002000 and the entry point is its start. The
  // import sits below it at 0x82000800. Two functions get no name here, so the tests also see
  // names the writer supplies: xstart for the entry and sub_ plus the address for the other.
  CodegenWriterTest() : dir_("writer"), context_(MakeContext({{0x82001000, 0x1000, true}}, 0x82001000)) {
    context_.output_base = dir_.path();
    context_.config.out_directory_path = "out";
    context_.graph.addFunction(0x82000800, 4, FunctionAuthority::kImport)->name = "__imp__DbgPrint";
    context_.graph.addFunction(0x82001000, 4, FunctionAuthority::kPdata);
    context_.graph.addFunction(0x82001100, 4, FunctionAuthority::kPdata);
    context_.graph.addFunction(0x82001200, 4, FunctionAuthority::kConfig)->name = "Helper";
  }

  fs::path out() const { return dir_.path() / "out"; }

  // Uses a fresh writer each time, so its lists describe one run only, and returns it for the test
  // to read. The result of write is checked here; pass expected as false where a refusal is
  // wanted.
  CodegenWriter Write(bool force = false, bool expected = true) {
    CodegenWriter writer(context_, nullptr);
    EXPECT_EQ(writer.write(force), expected);
    return writer;
  }

  // Records the generation's outputs as the project recompiler does.
  void Stamp(const CodegenWriter& writer) {
    // Unchanged files belong to the generation as much as written ones. Leaving them out would
    // make the record incomplete after any run that rewrote little.
    OutputStamp stamp{"f", writer.written};
    stamp.outputs.insert(stamp.outputs.end(), writer.unchanged.begin(), writer.unchanged.end());
    ASSERT_TRUE(WriteWholeFile(out() / "codegen.stamp", stamp.Serialize()));
  }

  // Measures a body by emitting it, so budgets can be set relative to real sizes instead of fixed
  // numbers that break when the stub text changes.
  std::size_t StubSize(uint32_t address) {
    EmitContext emit;
    emit.view = &context_.view;
    emit.config = &context_.config;
    emit.context = &context_;
    // The entry function is emitted under another name, which changes its length, so this must
    // agree with the entry address given to the context.
    emit.entry_address = 0x82001000;
    return context_.graph.getFunction(address)->emitCpp(emit).size();
  }

  // Declared first, so the capture is in place before the context is built and outlives it.
  LogCapture log_;
  ScratchDir dir_;
  CodegenContext context_;
};

TEST_F(CodegenWriterTest, WritesTheFileSetOnceAndThenLeavesItAlone) {
  const CodegenWriter first = Write();
  EXPECT_EQ(first.written, ExpectedFiles(1));
  EXPECT_TRUE(first.unchanged.empty());
  EXPECT_TRUE(first.deleted.empty());

  const std::string source = ScratchDir::read(out() / "game_recomp.0.cpp");
  // rfind with position 0 can match only at the start, so this tests how the file begins.
  EXPECT_EQ(source.rfind("#include \"game_funcs.0.h\"\n\n// STUB: Function at 0x82001000", 0), 0u) << source;
  EXPECT_NE(source.find("DEFINE_ZAV_FUNC(xstart)"), std::string::npos);
  EXPECT_NE(source.find("DEFINE_ZAV_FUNC(Helper)"), std::string::npos);
  EXPECT_EQ(source.find("DbgPrint"), std::string::npos) << "imports get no body";
  EXPECT_NE(ScratchDir::read(out() / "game_funcs.h").find("DECLARE_ZAV_FUNC(__imp__DbgPrint);"), std::string::npos)
      << "but are declared";
  EXPECT_NE(ScratchDir::read(out() / "sources.cmake").find("${CMAKE_CURRENT_LIST_DIR}/game_recomp.0.cpp\n)"),
            std::string::npos);

  // Taken between the two writes: equal times show that a file with the same content was left
  // alone, which saves dependent sources from being rebuilt.
  const auto time = fs::last_write_time(out() / "game_pch.h");
  const CodegenWriter second = Write();
  EXPECT_TRUE(second.written.empty());
  EXPECT_EQ(second.unchanged, ExpectedFiles(1));
  EXPECT_TRUE(second.deleted.empty());
  EXPECT_EQ(fs::last_write_time(out() / "game_pch.h"), time);
}

TEST_F(CodegenWriterTest, AnalysisErrorsBlockUnlessForced) {
  context_.errors.Add(AnalysisErrorKind::UnresolvedCall, 0x82001000, "unresolved");
  Write(false, false);
  EXPECT_TRUE(log_.contains("error|Code generation blocked: 1 validation errors. Use --force to override."));
  // The refusal comes before anything is created, even the output folder.
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_EQ(Write(true).written, ExpectedFiles(1));
}

TEST_F(CodegenWriterTest, EmptyEmissionListStillGivesOneNumberedPair) {
  context_.graph = FunctionGraph();
  // An import gets no body, so the list of functions to emit is empty although the graph is not.
  context_.graph.addFunction(0x82000800, 4, FunctionAuthority::kImport);
  EXPECT_EQ(Write().written, ExpectedFiles(1));
  EXPECT_EQ(ScratchDir::read(out() / "game_funcs.0.h"), "#pragma once\n\n#include \"game_pch.h\"\n\n");
  EXPECT_EQ(ScratchDir::read(out() / "game_recomp.0.cpp"), "#include \"game_funcs.0.h\"\n\n");
}

TEST_F(CodegenWriterTest, ShrunkPartitionDeletesTheFilesItNoLongerUses) {
  const std::size_t total = StubSize(0x82001000) + StubSize(0x82001100) + StubSize(0x82001200);
  {
    // A third of the total holds no two of the similar-sized stubs together, so each gets a file
    // of its own. The block ends this budget before the next one begins.
    BudgetFlag budget(static_cast<uint32_t>(total / 3));
    const CodegenWriter first = Write();
    EXPECT_EQ(first.written, ExpectedFiles(3));
    Stamp(first);
  }
  // One byte too small for all three stubs, so two files are needed and the pair numbered 2 is
  // left over.
  BudgetFlag budget(static_cast<uint32_t>(total - 1));
  const CodegenWriter second = Write();
  std::vector<std::string> deleted = second.deleted;
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (Names{"game_funcs.2.h", "game_recomp.2.cpp"}));
  EXPECT_FALSE(fs::exists(out() / "game_recomp.2.cpp"));
  EXPECT_TRUE(fs::exists(out() / "game_recomp.1.cpp"));
}

TEST_F(CodegenWriterTest, OversizedFunctionWarnsOnceAndIsWritten) {
  // Longer than the generated name sub_82001100, which makes this stub the larger of the two.
  context_.graph.getFunction(0x82001200)->name = "AVeryLongHelperName";
  const std::size_t helper = StubSize(0x82001200);
  const std::size_t sub = StubSize(0x82001100);
  ASSERT_GT(helper, sub);
  // Exactly the size of one stub, placing that function on the limit and the longer one above it.
  BudgetFlag budget(static_cast<uint32_t>(sub));
  log_.clear();
  Write();
  const std::string text = log_.text();
  EXPECT_NE(text.find(fmt::format("warning|Function 0x82001200 is {} bytes, exceeds max_file_size_bytes ({})", helper,
                                  sub)),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Function 0x82001100 is"), std::string::npos) << "exactly the budget is no excess";
}

TEST_F(CodegenWriterTest, RuntimeLibraryFunctionsAreNamedAndLeftToTheRuntime) {
  // Three kinds of entry: one that fits a function, one whose address has no function, and one
  // whose name cannot form an identifier. The last leaves its function with the name it had.
  context_.config.zavcrt = {{"memcpy", 0x82001100}, {"memset", 0x82009990}, {"bad-name", 0x82001200}};
  Write();
  EXPECT_EQ(context_.graph.getFunction(0x82001100)->name, "zavcrt_memcpy");
  EXPECT_EQ(context_.graph.getFunction(0x82001200)->name, "Helper");
  // The body is left out because the runtime supplies it, but callers still need the declaration
  // and the address table still needs the entry, as the next checks show.
  EXPECT_EQ(ScratchDir::read(out() / "game_recomp.0.cpp").find("zavcrt_memcpy"), std::string::npos);
  EXPECT_NE(ScratchDir::read(out() / "game_funcs.h").find("DECLARE_ZAV_FUNC(zavcrt_memcpy);"), std::string::npos);
  EXPECT_NE(ScratchDir::read(out() / "game_register.cpp").find("SetFunction(0x82001100, zavcrt_memcpy)"),
            std::string::npos);
  EXPECT_TRUE(log_.contains("warning|Ignoring [zavcrt] entry 'bad-name': 'zavcrt_bad-name' is not a valid C++ "
                            "identifier"));
}

TEST_F(CodegenWriterTest, NamesThatAreNoIdentifiersFallBackToTheAddress) {
  // Names are pasted into the generated source, where this text would end the definition and
  // become code of its own.
  context_.graph.getFunction(0x82001200)->name = "Helper(); system(\"x\"); //";
  Write();
  // The replacement is stored in the graph, so every file written from it uses the same name.
  EXPECT_EQ(context_.graph.getFunction(0x82001200)->name, "sub_82001200");
  const std::string source = ScratchDir::read(out() / "game_recomp.0.cpp");
  EXPECT_NE(source.find("DEFINE_ZAV_FUNC(sub_82001200)"), std::string::npos);
  EXPECT_EQ(source.find("system"), std::string::npos);
}

TEST_F(CodegenWriterTest, ProjectNameMustBeAnIdentifier) {
  // The name is the prefix of the output files, so this one would turn out/ plus "../evil_pch.h"
  // into a file in the project folder, outside the output folder.
  context_.config.project_name = "../evil";
  Write(false, false);
  EXPECT_TRUE(log_.contains("error|Code generation blocked: project name '../evil' is not a valid C++ identifier"));
  EXPECT_FALSE(fs::exists(dir_.path() / "evil_pch.h"));
}

TEST_F(CodegenWriterTest, EmptyOverrideQueuesNoFile) {
  Stamp(Write());
  // A template with no text switches its file off. The template folder is given relative to the
  // project folder, which is the scratch folder here.
  dir_.write("templates/codegen/init_h.inja", "");
  context_.config.template_dir = "templates";
  const CodegenWriter writer = Write();
  // The file was made by the stamped first run and is no longer part of the output, so it must go
  // instead of staying with old content.
  EXPECT_EQ(writer.deleted, (Names{"game_init.h"}));
  EXPECT_FALSE(fs::exists(out() / "game_init.h"));
}

TEST_F(CodegenWriterTest, StaleScanRemovesLeftoverGeneratedNames) {
  // Leftovers of an earlier generation under this project's name and the
  // legacy names go; other names and anything in a sub-folder stay.
  for (const char* name : {"game_recomp.7.cpp", "game_funcs.7.h", "ppc_recomp.3.cpp", "ppc_func_mapping.cpp",
                           "ppc_config.h", "function_table_init.cpp", "title_init.cpp", "notes.txt",
                           "game_pch.hpp", "sub/game_recomp.9.cpp"}) {
    dir_.write(fs::path("out") / name, "old");
  }
  // No stamp exists at this point, so leftovers can be told only by their names. The new partition
  // uses number 0, which makes both files numbered 7 stale.
  const CodegenWriter writer = Write();
  Names deleted = writer.deleted;
  // Sorted because the order of deletion is not what is being tested.
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (Names{"function_table_init.cpp", "game_funcs.7.h", "game_recomp.7.cpp", "ppc_config.h",
                            "ppc_func_mapping.cpp", "ppc_recomp.3.cpp"}));
  for (const std::string& name : deleted) EXPECT_FALSE(fs::exists(out() / name)) << name;
  for (const char* kept : {"title_init.cpp", "notes.txt", "game_pch.hpp", "sub/game_recomp.9.cpp"}) {
    EXPECT_TRUE(fs::exists(out() / kept)) << kept;
  }
}

TEST_F(CodegenWriterTest, RenamedProjectKeepsTheOldPrefixedFiles) {
  Write();
  dir_.write("out/ppc_recomp.0.cpp", "legacy");
  context_.config.project_name = "title";
  const CodegenWriter renamed = Write();
  // The legacy prefix is stale under any project name, but files starting with "game_" no longer
  // carry the current prefix and might belong to another project.
  EXPECT_EQ(renamed.deleted, (Names{"ppc_recomp.0.cpp"}));
  for (const std::string& name : ExpectedFiles(1, "title")) EXPECT_TRUE(fs::exists(out() / name)) << name;
  for (const std::string& old : ExpectedFiles(1)) EXPECT_TRUE(fs::exists(out() / old)) << old;
}

TEST(IsGeneratedOutputName, TheStaleFileFilter) {
  // Accepted are the project name followed by an underscore with a source, header or .cmake
  // ending, and the legacy names, whatever the project is called.
  for (const char* name : {"game_recomp.7.cpp", "game_funcs.h", "ppc_recomp.3.cpp", "ppc_func_mapping.cpp",
                           "function_table_init.cpp", "ppc_config.h", "sources.cmake", "game_x.cmake"}) {
    EXPECT_TRUE(IsGeneratedOutputName(name, "game")) << name;
  }
  // Near misses that must never be deleted: the prefix needs its underscore, the ending must be
  // the last one and match exactly, and case counts in both. The stamp and partition records are
  // not matched either, although the generator itself uses them.
  for (const char* name : {"game.cpp", "gamex_init.cpp", "ppc_recomp.3.cpp.bak", "module_registry.cpp",
                           "dll_targets.cmake", "codegen.stamp", "codegen.partition.json", "notes.txt",
                           "game_pch.hpp", "GAME_init.cpp", "", "game_", "game_init.H"}) {
    EXPECT_FALSE(IsGeneratedOutputName(name, "game")) << name;
  }
}

}  // namespace
}  // namespace zav::codegen
