// The manual pages: each formats without a warning, and quandrel-run's page tells
// of every option its --help lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "run_bridge.h"
#include "support/named_cases.h"
#include "support/temp_dir.h"

namespace {

using bridge_test::Process;
using bridge_test::RunSetup;
namespace fs = std::filesystem;

// Checks the manual sources in docs/man, not installed copies: groff formats each page, and the
// options in quandrel-run's --help are looked up in its page. onPath asks the shell whether a
// program exists; the name goes into the command unquoted, so pass plain program names only.
bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

fs::path page(const std::string& name) { return fs::path(tool_test::sourceDir()) / "docs" / "man" / name; }

using test_support::PrintTo;

struct PageCase {
  const char* name;
  const char* file;
};

class ManPage : public testing::TestWithParam<PageCase> {};

TEST_P(ManPage, FormatsWithoutWarnings) {
  // A machine without groff skips the test instead of failing it.
  if (!onPath("groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
  const fs::path file = page(GetParam().file);
  ASSERT_TRUE(fs::exists(file)) << file;
  RunSetup setup;
  // -z drops the formatted page and -ww turns on all warnings. With standard error joined to the
  // output, an empty output means that groff had nothing to report.
  setup.arguments = {"/bin/sh", "-c", "groff -man -Tutf8 -ww -z \"$0\" 2>&1", file.string()};
  Process groff(setup);
  EXPECT_EQ(groff.waitForExit(), 0);
  EXPECT_EQ(groff.outputText(), "");
}

const PageCase pageCases[] = {
    {"QuandrelRun", "quandrel-run.1"},
    {"Quandrel", "quandrel.1"},
    {"QuandrelQuestions", "quandrel-questions.1"},
};

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, testing::ValuesIn(pageCases), test_support::caseName);

// The long options of a text, as --name.
std::set<std::string> longOptions(const std::string& text) {
  std::set<std::string> options;
  // The match ends at the first character that is not a small letter or hyphen, so "--name=value"
  // gives --name.
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

TEST(ManPage, QuandrelRunTellsOfEveryOptionOfItsHelp) {
  RunSetup help;
  help.arguments = {bridge_test::quandrelRun(), "--help"};
  Process helped(help);
  ASSERT_EQ(helped.waitForExit(), 0);
  const std::set<std::string> options = longOptions(helped.outputText());
  // Without this lower limit, help with no recognised options would leave the loop below nothing
  // to check, and the test would pass.
  ASSERT_GE(options.size(), 10u);
  std::string manual = bridge_test::readFile(page("quandrel-run.1"));
  // In the page's markup a hyphen in an option is written \-.
  manual = std::regex_replace(manual, std::regex(R"(\\-)"), "-");
  const std::set<std::string> documented = longOptions(manual);
  // Works in one direction: an option found only in the page is not reported.
  for (const std::string& option : options) EXPECT_TRUE(documented.contains(option)) << option;
}

}  // namespace
