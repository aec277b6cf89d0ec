/*
 * Checks logging from category registration through level filtering to the text that arrives in a
 * sink or file. Categories, levels and the console sink are process-wide and outlast a test, so
 * tests that depend on a level set it with InitLogging and use category names of their own.
 * QualifiedFunctionName, which shortens compiler function texts, is tested on plain strings.
 */
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "zav/logging.h"

namespace zav {
namespace {

// Counts how often a log argument is really evaluated.
int g_evaluations = 0;
int counted() { return ++g_evaluations; }

namespace inner {
void log_from_namespace(LogCategoryId id) { ZAV_LOG_INFO(id, "value {}", 42); }
}  // namespace inner

TEST(Logging, CategoryRegisteredOncePerName) {
  const LogCategoryId a = RegisterLogCategory("test-once");
  const LogCategoryId b = RegisterLogCategory("test-once");
  EXPECT_EQ(a, b);
  EXPECT_NE(RegisterLogCategory("test-other"), a);
  ASSERT_NE(GetLoggerRaw(a), nullptr);
  EXPECT_EQ(GetLoggerRaw(a)->name(), "test-once");
  // An id that was not handed out gives null.
  EXPECT_EQ(GetLoggerRaw(60000), nullptr);
}

TEST(Logging, ConcurrentFirstRegistrationsAgree) {
  LogCategoryId ids[8];
  std::vector<std::thread> threads;
  // Each thread writes its own array element, so no lock is needed; the joins come before the
  // reading.
  for (auto& id : ids) threads.emplace_back([&id] { id = RegisterLogCategory("test-race"); });
  for (auto& t : threads) t.join();
  for (LogCategoryId id : ids) EXPECT_EQ(id, ids[0]);
}

TEST(Logging, MessagesReachTheReplacedConsoleSinkWithQualifiedFunctionNames) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  // Level, function name and message, separated by bars, make up the lines compared below.
  sink->set_pattern("%l|%!|%v");
  const LogCategoryId id = RegisterLogCategory("test-sink");
  InitLoggingEarly();
  ReplaceConsoleSink(sink);
  inner::log_from_namespace(id);
  // Debug is below the level in force here, and the macro must find that out before it evaluates
  // counted().
  ZAV_LOG_DEBUG(id, "hidden {}", counted());
  EXPECT_EQ(g_evaluations, 0) << "arguments of a filtered message are not evaluated";
  // The level drops to trace, while the replaced sink has to survive the new configuration.
  InitLogging(BuildLogConfig(nullptr, "trace", {}));
  ZAV_LOG_DEBUG(id, "shown {}", counted());
  EXPECT_EQ(g_evaluations, 1);
  // A category registered after the replacement uses the sink as well.
  const LogCategoryId later = RegisterLogCategory("test-sink-later");
  ZAV_LOG_WARN(later, "late");
  // The sink refers to the local stream, so it must be detached before the test returns; later
  // messages would otherwise go to a destroyed object.
  ReplaceConsoleSink(nullptr);
  ZAV_LOG_WARN(id, "not captured");
  // GoogleTest turns a TEST into a class named after suite and test, whose TestBody is the logging
  // function.
  const std::string body =
      "zav::(anonymous namespace)::"
      "Logging_MessagesReachTheReplacedConsoleSinkWithQualifiedFunctionNames_Test::TestBody";
  EXPECT_EQ(out.str(), "info|zav::(anonymous namespace)::inner::log_from_namespace|value 42\n"
                       "debug|" + body + "|shown 1\n"
                       "warning|" + body + "|late\n");
}

TEST(Logging, LogFileIsAppendedTo) {
  const std::string path = testing::TempDir() + "zav-log-append.txt";
  // A file left by an earlier run would let the checks pass without any writing.
  std::remove(path.c_str());
  const LogCategoryId id = RegisterLogCategory("test-file");
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(InitLogging(BuildLogConfig(path.c_str(), "info", {})));
    ZAV_LOG_INFO(id, "line {}", run);
    GetLoggerRaw(id)->flush();
  }
  // Back to no file, so later messages do not go there.
  InitLogging(BuildLogConfig(nullptr, "info", {}));
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("line 0"), std::string::npos);
  EXPECT_NE(all.find("line 1"), std::string::npos);
  // A regular file cannot serve as a folder, so opening fails and is reported as false.
  EXPECT_FALSE(InitLogging(BuildLogConfig((path + "/below-a-file.txt").c_str(), "info", {})));
}

TEST(Logging, CategoryLevelsOverrideTheGlobalLevel) {
  const LogCategoryId quiet = RegisterLogCategory("test-quiet");
  const LogCategoryId loud = RegisterLogCategory("test-loud");
  InitLogging(BuildLogConfig(nullptr, "warn", {{"test-loud", "trace"}}));
  EXPECT_FALSE(GetLoggerRaw(quiet)->should_log(spdlog::level::info));
  EXPECT_TRUE(GetLoggerRaw(loud)->should_log(spdlog::level::trace));
  // An unknown level name falls back to info: info passes and debug does not.
  InitLogging(BuildLogConfig(nullptr, "nonsense", {}));
  EXPECT_TRUE(GetLoggerRaw(quiet)->should_log(spdlog::level::info));
  EXPECT_FALSE(GetLoggerRaw(quiet)->should_log(spdlog::level::debug));
}

TEST(QualifiedFunctionName, TrimsPrettyFunctionTexts) {
  struct Case {
    const char* pretty;
    const char* name;
  };
  // The return type, parameters, trailing const, template note and lambda suffix all have to go.
  // The space in "std::pair<int, int> >" lies inside or next to template brackets and must not be
  // mistaken for the start of the name. Both spellings of an unnamed namespace end up the same.
  const Case cases[] = {
      {"bool corvane::cli::write_file_atomic(const std::filesystem::path&, const std::string&)",
       "corvane::cli::write_file_atomic"},
      {"void corvane::cli::{anonymous}::RecompileTests(std::string_view, std::string_view)",
       "corvane::cli::(anonymous namespace)::RecompileTests"},
      {"std::optional<std::pair<int, int> > zav::codegen::Parse(std::string_view) const",
       "zav::codegen::Parse"},
      {"zav::codegen::FunctionGraph::FunctionGraph()", "zav::codegen::FunctionGraph::FunctionGraph"},
      {"void zav::f(T) [with T = std::vector<int>]", "zav::f"},
      {"corvane::cli::RegisterInit(CLI::App&)::<lambda()>", "corvane::cli::RegisterInit"},
      {"int main(int, char**)", "main"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::QualifiedFunctionName(c.pretty), c.name) << c.pretty;
}

}  // namespace
}  // namespace zav
