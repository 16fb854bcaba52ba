// The runner as a command-line tool: help and version, input files that do
// not exist, finding the module folder from any working directory, and the
// results for programs (JSON on standard output, a JUnit file) and the
// chart (step starts, grid, ticks). Each case runs the built mcsteps in a
// fresh temporary folder that is not the build directory.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Status stays -1 unless the child exited normally, so a failed fork, a failed wait or a death by
// signal all show as -1; out and err hold the full captured streams.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as bytes; a file that cannot be opened inserts nothing and yields an empty
// string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets its own folder, made by mkdtemp under the gtest temporary directory; runs use it
// as their working directory by default, and it also holds the captured streams and any files the
// runs write.
class McstepsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "mcsteps-cli-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why it gets the string's own buffer; if it
    // fails, the assertion stops SetUp and the folder stays empty.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_Folder = pattern;
  }
  void TearDown() override {
    // A failed test leaves its folder behind with the captured output and written files; only
    // passing tests remove it with rm -rf.
    if (!m_Folder.empty() && !HasFailure()) {
      std::string command = "rm -rf '" + m_Folder + "'";
      EXPECT_EQ(system(command.c_str()), 0);
    }
  }

  // Runs program (mcsteps unless given) with arguments in folder (the
  // temporary folder unless given), with the environment less
  // MOTIONSTEPS_MODULES plus environment.
  Outcome Run(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {},
              std::string folder = "", std::string program = MCSTEPS_PROGRAM) {
    // An empty folder argument means the test's temporary folder.
    if (folder.empty()) folder = m_Folder;
    // The capture files always live in the test's folder, whatever folder the child runs in; the
    // child opens them before its chdir, so a relative m_Folder still resolves from the test
    // process's directory.
    std::string outPath = m_Folder + "/.stdout", errPath = m_Folder + "/.stderr";
    std::vector<std::string> words;
    std::string emulator = MCSTEPS_EMULATOR;
    // When MCSTEPS_EMULATOR is non-empty, it becomes argv[0] and the program becomes its first
    // argument, so the program is started through it.
    if (!emulator.empty()) words.push_back(emulator);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Stdio buffers are flushed before fork so that text still buffered in the test process is not
    // written a second time by the child.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      // O_TRUNC empties the capture files, so a run never reads back the previous run's output.
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Any setup failure in the child ends it with status 127, which the parent reports like any
      // other exit status.
      if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      // The variable is removed before the map is applied, so a value from the caller's shell
      // never reaches a run, while a case can still set it on purpose.
      unsetenv("MOTIONSTEPS_MODULES");
      for (const auto& variable : environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
      std::vector<char*> argv;
      // argv points into the buffers of words, which stay alive in the child until exec replaces
      // it.
      for (std::string& word : words) argv.push_back(&word[0]);
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      // Reached only when execvp failed, for example when the program or emulator path does not
      // exist.
      _exit(127);
    }
    Outcome outcome;
    int status = 0;
    // The streams are read even when no exit status was obtained, so a failure message still has
    // the captured text.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.out = ReadAll(outPath);
    outcome.err = ReadAll(errPath);
    return outcome;
  }

  // Inputs are named through SOURCE_FOLDER because the runs do not take place in the source tree.
  std::string Example(const char* name) { return std::string(SOURCE_FOLDER) + "/examples/" + name; }
  std::string Case(const char* name) { return std::string(SOURCE_FOLDER) + "/tests/mcsteps/" + name; }

  std::string m_Folder;
};

// --- Help and version -------------------------------------------------------

TEST_F(McstepsCli, HelpGoesToStandardOutputWithStatusZeroForTheToolAndEachCommand) {
  // Each case pairs the arguments with a piece of text the help must contain.
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"--help"}, "usage: mcsteps run SEQUENCE"},
      {{"-h"}, "usage: mcsteps run SEQUENCE"},
      {{"run", "--help"}, "--format text|json"},
      {{"run", "-h"}, "--junit FILE.xml"},
      {{"run", "some.xml", "--help"}, "--junit FILE.xml"},
      {{"describe", "--help"}, "usage: mcsteps describe COMPONENT"},
      {{"list", "-h"}, "usage: mcsteps list"},
  };
  // Help must exit with 0, go to standard output and leave standard error empty; this includes
  // "--help" after a file argument.
  for (const auto& c : cases) {
    Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, 0) << c.arguments[0] << "\n" << outcome.err;
    EXPECT_NE(outcome.out.find(c.says), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.err, "");
  }
}

// The whole output must be exactly "mcsteps " plus the version and one newline.
TEST_F(McstepsCli, VersionPrintsTheProjectVersion) {
  Outcome outcome = Run({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, std::string("mcsteps ") + MOTIONSTEPS_VERSION + "\n");
}

TEST_F(McstepsCli, UsageMistakesStillExitTwoOnStandardError) {
  // No arguments, an unknown command, run without a file and an unknown option each give status 2,
  // with nothing on standard output and the usage text on standard error.
  for (std::vector<std::string> arguments : {std::vector<std::string>{}, {"fly"}, {"run"}, {"list", "--bogus"}}) {
    Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("usage: mcsteps"), std::string::npos) << outcome.err;
  }
}

// --- Input files that are not there ------------------------------------------

TEST_F(McstepsCli, AMissingSequenceOrLoadFileSaysNoSuchFile) {
  // Each case names the file that is not there and the text that must name it in the error.
  const struct {
    std::vector<std::string> arguments;
    const char* names;
  } cases[] = {
      {{"run", "missing.xml"}, "missing.xml: No such file"},
      {{"run", Example("scanner.xml"), "--load", "gone.steps"}, "gone.steps: No such file"},
  };
  // A missing file must give status 2 and name the file, but must not produce a load error or an
  // XML parsing message, so it is reported before any attempt to read its contents.
  for (const auto& c : cases) {
    Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(c.names), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("failed to load"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("well-formed"), std::string::npos) << outcome.err;
  }
}

// --- The module folder --------------------------------------------------------

TEST_F(McstepsCli, ListWorksFromAnUnrelatedFolder) {
  // The listing's column padding is part of the expected text, so a change in the column widths
  // breaks this check.
  Outcome outcome = Run({"list"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("MCStop             input MotionControl"), std::string::npos) << outcome.out;
}

TEST_F(McstepsCli, RunFromAnUnrelatedFolderReadsAndWritesPathsRelativeToIt) {
  // The example is copied into the temporary folder under another name so the run can name it by a
  // relative path.
  std::string copy = m_Folder + "/cell.xml";
  {
    std::ofstream out(copy);
    out << ReadAll(Example("pick-and-place.xml"));
  }
  // The CSV and save paths are relative and must end up in the temporary folder, which the stat
  // calls below check.
  Outcome outcome = Run({"run", "cell.xml", "--csv", "steps.csv", "--save", "taught.xml"});
  EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  // The heading shows the file path exactly as it was given.
  EXPECT_NE(outcome.out.find("Sequence pick-and-place (cell.xml)"), std::string::npos) << outcome.out;
  struct stat info;
  EXPECT_EQ(stat((m_Folder + "/steps.csv").c_str(), &info), 0);
  EXPECT_EQ(stat((m_Folder + "/taught.xml").c_str(), &info), 0);
  // replay.xml comes from the source tree, while the relative --load path must still resolve from
  // the working directory.
  Outcome replay = Run({"run", Case("replay.xml"), "--load", "taught.xml"});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_NE(replay.out.find("PositionAxis1=80 PositionAxis2=105.5"), std::string::npos) << replay.out;
}

// The order checked is --modules, then MOTIONSTEPS_MODULES, then a folder beside the program, then
// the installed folder under lib/motionsteps.
TEST_F(McstepsCli, TheModuleFolderIsTheFirstOfOptionEnvironmentNextToProgramInstalled) {
  // A copy of the program without modules beside it, in bin/ of a tree.
  std::string bin = m_Folder + "/root/bin", lib = m_Folder + "/root/lib/motionsteps";
  // The copy sits in root/bin with an empty root/lib/motionsteps, so at first no way of finding
  // the modules succeeds.
  ASSERT_EQ(system(("mkdir -p '" + bin + "' '" + lib + "' && cp '" MCSTEPS_PROGRAM "' '" + bin + "/'").c_str()), 0);
  std::string copy = bin + "/mcsteps";
  // parent is the module folder's parent, which --modules must also accept.
  std::string modules = MODULE_FOLDER, parent = std::string(MODULE_FOLDER) + "/..";

  // With no option, no environment variable and nothing beside or installed, list must fail with
  // status 2.
  Outcome none = Run({"list"}, {}, "", copy);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no module folder found"), std::string::npos) << none.err;

  // The third case shows that the option wins over a wrong environment value.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
  } found[] = {
      {"--modules, the folder", {"--modules", modules, "list"}, {}},
      {"--modules after the command, its parent", {"list", "--modules", parent}, {}},
      {"--modules before a wrong environment", {"--modules", modules, "list"}, {{"MOTIONSTEPS_MODULES", "/nowhere"}}},
      {"the environment", {"list"}, {{"MOTIONSTEPS_MODULES", modules}}},
  };
  for (const auto& c : found) {
    Outcome outcome = Run(c.arguments, c.environment, "", copy);
    EXPECT_EQ(outcome.status, 0) << c.what << ": " << outcome.err;
    // MCHomeStep in the listing shows that the modules were actually loaded.
    EXPECT_NE(outcome.out.find("MCHomeStep"), std::string::npos) << c.what;
  }

  // A named folder without modules is refused with status 2 and an error that names its source,
  // rather than falling back to the other places.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    const char* says;
  } refused[] = {
      {"--modules without modules", {"--modules", m_Folder, "list"}, {}, "--modules "},
      {"an environment without modules", {"list"}, {{"MOTIONSTEPS_MODULES", m_Folder}}, "MOTIONSTEPS_MODULES="},
  };
  for (const auto& c : refused) {
    Outcome outcome = Run(c.arguments, c.environment, "", copy);
    EXPECT_EQ(outcome.status, 2) << c.what;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.what << ": " << outcome.err;
  }

  // The installed folder, relative to the program.
  ASSERT_EQ(symlink(modules.c_str(), (lib + "/_binARM32").c_str()), 0);
  // The link under lib/motionsteps is found relative to where the copy itself lives.
  Outcome installed = Run({"list"}, {}, "", copy);
  EXPECT_EQ(installed.status, 0) << installed.err;
  // Next to the program comes before the installed folder: a folder there
  // without the module is passed over, one with it is taken.
  ASSERT_EQ(symlink(modules.c_str(), (bin + "/_binARM32").c_str()), 0);
  Outcome beside = Run({"list"}, {}, "", copy);
  EXPECT_EQ(beside.status, 0) << beside.err;
}

// --- Results for programs -----------------------------------------------------

// The table's row of a step: the line that starts with its name.
std::string TableRow(const std::string& table, const std::string& name, const std::string& component) {
  // A line matches when its first two whitespace-separated words are the step name and the
  // component; the first match wins, and no match gives an empty string.
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == name && second == component) return line;
  }
  return std::string();
}

// Each file is run once as a table and once as JSON with the trace on; both runs must give the
// same status, and each JSON step is checked against its table row.
TEST_F(McstepsCli, JsonHoldsTheTableRowsAndNothingElseOnStandardOutput) {
  const struct {
    const char* file;
    int status;
  } cases[] = {
      {"pick-and-place.xml", 0},
      {"controller-program.xml", 0},
      {"state-at-command.xml", 1},
      {"outputs-written.xml", 0},
      {"no-controller.xml", 1},
  };
  for (const auto& c : cases) {
    // The first two files are shipped examples, and the rest are test sequences under
    // tests/mcsteps.
    std::string path = std::string(c.file) == "pick-and-place.xml" || std::string(c.file) == "controller-program.xml"
                           ? Example(c.file)
                           : Case(c.file);
    Outcome table = Run({"run", path});
    Outcome json = Run({"run", path, "--format", "json", "--trace"});
    ASSERT_EQ(table.status, c.status) << c.file << table.err;
    ASSERT_EQ(json.status, c.status) << c.file << json.err;
    nlohmann::json document;
    // Parsing fails on any extra text, so standard output of the JSON run must hold nothing but
    // the document.
    ASSERT_NO_THROW(document = nlohmann::json::parse(json.out)) << c.file << "\n" << json.out;
    EXPECT_EQ(document["ok"].get<bool>(), c.status == 0);
    // The file field echoes the path as given on the command line.
    EXPECT_EQ(document["file"].get<std::string>(), path);
    ASSERT_TRUE(document["steps"].is_array());
    size_t rows = 0;
    for (const auto& step : document["steps"]) {
      std::string name = step["name"], component = step["component"];
      std::string row = TableRow(table.out, name, component);
      ASSERT_FALSE(row.empty()) << c.file << ": no table row for " << name;
      ++rows;
      // Only steps that ran carry a status; their row must contain the hex status, a space and its
      // meaning.
      if (step["ran"].get<bool>()) {
        std::string result = step["statusHex"].get<std::string>() + " " + step["meaning"].get<std::string>();
        EXPECT_NE(row.find(result), std::string::npos) << row << " / " << result;
        char hex[16];
        // The cast keeps the low 32 bits, so a status of 2147500037 prints as "0x80004005", eight
        // upper-case digits.
        snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(step["status"].get<long long>()));
        EXPECT_EQ(step["statusHex"].get<std::string>(), hex);
      }
      // A row contains FAILED exactly when the step's failed flag is true.
      EXPECT_EQ(row.find("FAILED") != std::string::npos, step["failed"].get<bool>()) << row;
      // The library orders keys by name, the table by parameter: each
      // output is compared on its own.
      for (const auto& output : step["outputs"].items())
        EXPECT_NE(row.find(" " + output.key() + "=" + output.value().get<std::string>()), std::string::npos)
            << row << " / " << output.key();
      // A step without outputs has no name=value pair anywhere in its row.
      if (step["outputs"].empty()) {
        EXPECT_EQ(row.find('='), std::string::npos) << row;
      }
      char simulated[32];
      // The table shows simulated seconds with three decimals between spaces, so 1.25 must appear
      // as " 1.250 ".
      snprintf(simulated, sizeof simulated, " %.3f ", step["simulatedSeconds"].get<double>());
      EXPECT_NE(row.find(simulated), std::string::npos) << row << " / " << simulated;
    }
    // Every step row of the table is in the document.
    size_t tableRows = 0;
    std::istringstream lines(table.out);
    std::string line;
    // A table line counts as a step row when it contains " MC" and does not begin with "controller
    // "; the count must equal the number of JSON steps.
    while (std::getline(lines, line))
      if (line.find(" MC") != std::string::npos && line.find("controller ") != 0) ++tableRows;
    EXPECT_EQ(rows, tableRows) << table.out;
    // The trace went to standard error, not into the document.
    if (std::string(c.file) == "pick-and-place.xml") {
      EXPECT_NE(json.err.find("robot:"), std::string::npos);
    }
  }
}

// One testcase element; message comes only from the message attribute of a failure child.
struct JunitCase {
  std::string name, classname;
  bool failed;
  std::string message;
};

// Reads every testsuite directly under the root and returns their testcases in document order; the
// declared totals are those of the last suite, -1 when the attribute is absent, and a file that
// cannot be parsed returns no cases and leaves the totals as they were.
std::vector<JunitCase> ReadJunit(const std::string& path, int* declaredTests, int* declaredFailures) {
  std::vector<JunitCase> cases;
  xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  if (!document) return cases;
  xmlNodePtr root = xmlDocGetRootElement(document);
  for (xmlNodePtr suite = root ? root->children : nullptr; suite; suite = suite->next) {
    // Whitespace text nodes and other elements between the suites are skipped.
    if (suite->type != XML_ELEMENT_NODE || xmlStrcmp(suite->name, BAD_CAST "testsuite") != 0) continue;
    xmlChar* tests = xmlGetProp(suite, BAD_CAST "tests");
    xmlChar* failures = xmlGetProp(suite, BAD_CAST "failures");
    *declaredTests = tests ? atoi(reinterpret_cast<char*>(tests)) : -1;
    *declaredFailures = failures ? atoi(reinterpret_cast<char*>(failures)) : -1;
    xmlFree(tests);
    xmlFree(failures);
    for (xmlNodePtr test = suite->children; test; test = test->next) {
      if (test->type != XML_ELEMENT_NODE || xmlStrcmp(test->name, BAD_CAST "testcase") != 0) continue;
      JunitCase c{"", "", false, ""};
      xmlChar* name = xmlGetProp(test, BAD_CAST "name");
      xmlChar* classname = xmlGetProp(test, BAD_CAST "classname");
      c.name = name ? reinterpret_cast<char*>(name) : "";
      c.classname = classname ? reinterpret_cast<char*>(classname) : "";
      xmlFree(name);
      xmlFree(classname);
      // When a testcase has several failure children, the last one's message is kept.
      for (xmlNodePtr child = test->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, BAD_CAST "failure") == 0) {
          c.failed = true;
          xmlChar* message = xmlGetProp(child, BAD_CAST "message");
          c.message = message ? reinterpret_cast<char*>(message) : "";
          xmlFree(message);
        }
      }
      cases.push_back(c);
    }
  }
  xmlFreeDoc(document);
  return cases;
}

// Each sequence is run with JSON and a JUnit report at once, and the report's cases are compared
// in order with the JSON steps.
TEST_F(McstepsCli, JunitHasOneCasePerStepRunWithFailuresMarked) {
  const struct {
    std::string file;
    std::vector<std::string> extra;
  } cases[] = {
      {Case("state-at-command.xml"), {}},
      {Example("pick-and-place.xml"), {}},
      {Example("controller-program.xml"), {"--repeat", "2"}},
  };
  for (const auto& c : cases) {
    std::string report = m_Folder + "/report.xml";
    // report.xml is relative to the run's working directory and is read back through m_Folder.
    std::vector<std::string> arguments = {"run", c.file, "--format", "json", "--junit", "report.xml"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    Outcome outcome = Run(arguments);
    nlohmann::json document = nlohmann::json::parse(outcome.out);
    int tests = -1, failures = -1;
    std::vector<JunitCase> found = ReadJunit(report, &tests, &failures);
    ASSERT_EQ(found.size(), document["steps"].size()) << c.file << "\n" << ReadAll(report);
    int failed = 0;
    for (size_t i = 0; i < found.size(); ++i) {
      const auto& step = document["steps"][i];
      std::string name = step["name"];
      // With more than one repetition, each case name gets the run number, so the second run of a
      // step named move is "move (run 2)".
      if (document["repeat"].get<int>() > 1) name += " (run " + std::to_string(step["repetition"].get<int>()) + ")";
      EXPECT_EQ(found[i].name, name);
      // The classname joins the sequence name and the step's component with a dot.
      EXPECT_EQ(found[i].classname, document["sequence"].get<std::string>() + "." + step["component"].get<std::string>());
      EXPECT_EQ(found[i].failed, step["failed"].get<bool>()) << name;
      // The message is compared only for failed steps that ran, since only those have a status and
      // meaning.
      if (found[i].failed && step["ran"].get<bool>()) {
        EXPECT_EQ(found[i].message, step["statusHex"].get<std::string>() + " " + step["meaning"].get<std::string>());
      }
      failed += found[i].failed ? 1 : 0;
    }
    EXPECT_EQ(tests, static_cast<int>(found.size()));
    EXPECT_EQ(failures, failed);
    // The xmllint check runs only when XMLLINT was configured with a program.
    if (std::string(XMLLINT).size() > 0) {
      std::string check = std::string(XMLLINT) + " --noout '" + report + "'";
      EXPECT_EQ(system(check.c_str()), 0) << ReadAll(report);
    }
  }
  // The failing sequence has its failure marked.
  Outcome failing = Run({"run", Case("state-at-command.xml"), "--junit", "failing.xml"});
  EXPECT_EQ(failing.status, 1);
  int tests = 0, failures = 0;
  std::vector<JunitCase> found = ReadJunit(m_Folder + "/failing.xml", &tests, &failures);
  bool secondFailed = false;
  for (const JunitCase& c : found)
    if (c.name == "second") secondFailed = c.failed && c.message == "0x80004005 failed";
  EXPECT_TRUE(secondFailed);
  EXPECT_GE(failures, 1);
}

TEST_F(McstepsCli, ThePlotMarksEachStepStartAndHasGridAndTicksWithUnits) {
  Outcome outcome = Run({"run", Example("pick-and-place.xml"), "--format", "json", "--plot", "axes.svg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  nlohmann::json document = nlohmann::json::parse(outcome.out);
  // axes.svg is relative to the run's folder, so it is read from m_Folder.
  xmlDocPtr svg = xmlReadFile((m_Folder + "/axes.svg").c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(svg, nullptr);
  std::map<std::string, std::vector<std::string>> texts;  // group class -> its texts
  std::map<std::string, int> lines;                       // group class -> its lines
  std::vector<std::string> units;
  xmlNodePtr root = xmlDocGetRootElement(svg);
  // Only the root's direct children are walked: text elements of class unit are collected, and for
  // each g element its line and text children are tallied under the group's class.
  for (xmlNodePtr node = root->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    xmlChar* kind = xmlGetProp(node, BAD_CAST "class");
    std::string group = kind ? reinterpret_cast<char*>(kind) : "";
    xmlFree(kind);
    if (xmlStrcmp(node->name, BAD_CAST "text") == 0 && group == "unit") {
      xmlChar* content = xmlNodeGetContent(node);
      units.push_back(reinterpret_cast<char*>(content));
      xmlFree(content);
    }
    if (xmlStrcmp(node->name, BAD_CAST "g") != 0) continue;
    for (xmlNodePtr child = node->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      if (xmlStrcmp(child->name, BAD_CAST "line") == 0) ++lines[group];
      if (xmlStrcmp(child->name, BAD_CAST "text") == 0) {
        xmlChar* content = xmlNodeGetContent(child);
        texts[group].push_back(reinterpret_cast<char*>(content));
        xmlFree(content);
      }
    }
  }
  xmlFreeDoc(svg);
  std::vector<std::string> steps;
  for (const auto& step : document["steps"]) steps.push_back(step["name"]);
  // The step-start labels must equal the step names in JSON order, with one line for each step.
  EXPECT_EQ(texts["step-starts"], steps);
  EXPECT_EQ(lines["step-starts"], static_cast<int>(steps.size()));
  EXPECT_GE(texts["time-ticks"].size(), 3u);
  EXPECT_GE(texts["position-ticks"].size(), 3u);
  // Each tick label has exactly one grid line, so the grid lines equal the time ticks plus the
  // position ticks.
  EXPECT_EQ(lines["grid"], static_cast<int>(texts["time-ticks"].size() + texts["position-ticks"].size()));
  // Exactly two unit labels, time first and then position.
  EXPECT_EQ(units, (std::vector<std::string>{"simulated time (s)", "position (units)"}));
}

}  // namespace
