/*
 * Tests the batch command at two levels: the pure helpers (word parsing, names, paths, the summary
 * line, RunOrdered) are called directly, and the built pelorin-batch program is run as a process
 * in a fresh temporary folder for each test. The process tests hold every document the batch
 * writes to be byte for byte what the single-file program prints for the same game and code word.
 * They also check standard error line by line, the exit code and, through Files(), that no
 * temporary file or extra copy is left. PooledBatchTest builds files sharing one mask text to
 * reach the second phase.
 */
#include "app/batch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/random_game.h"
#include "testing/run_program.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::ProgramResult;
using testing::RunOptions;
using testing::RunProgram;

#ifdef _WIN32
// The separator JoinPath puts between a folder and a name here; lines for files found inside a
// folder show it, while a path given on the command line is shown as it was typed.
const Text kSlash = "\\";
#else
const Text kSlash = "/";
#endif

// Options are recognised at any place before "--", so "-o out" after the paths still counts; a
// workers value of 0 means -j was not given. 936 and 950 are the code pages these cases expect for
// GBK and BIG5.
TEST(ParseBatchWordsTest, ReadsOptionsAnywhere) {
  struct Case {
    const char* name;
    std::vector<Text> words;
    CodePage code;
    std::optional<Text> outDir;
    int32_t workers;
    std::vector<Text> paths;
  };
  // A lone "-" is a path because ReadOption is tried only for words longer than one byte; after
  // "--" even "-o" is a path.
  const Case kCases[] = {
      {"one file", {"GBK", "a.xqf"}, 936, {}, 0, {"a.xqf"}},
      {"code word in any case", {"big5", "a", "b"}, 950, {}, 0, {"a", "b"}},
      {"outdir first", {"-o", "out", "GBK", "a"}, 936, "out", 0, {"a"}},
      {"outdir after the paths", {"GBK", "a", "-o", "out"}, 936, "out", 0,
       {"a"}},
      {"workers", {"GBK", "-j", "3", "a"}, 936, {}, 3, {"a"}},
      {"paths that look like options after --", {"GBK", "--", "-o", "-"},
       936, {}, 0, {"-o", "-"}},
      {"a lone dash is a path", {"GBK", "-"}, 936, {}, 0, {"-"}},
      {"paths trimmed as the program trims them", {"GBK", " a.xqf\t"}, 936,
       {}, 0, {"a.xqf"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const BatchWords parsed = ParseBatchWords(c.words);
    EXPECT_FALSE(parsed.Help);
    EXPECT_EQ(parsed.Error, "");
    ASSERT_TRUE(parsed.Options.has_value());
    EXPECT_EQ(parsed.Options->Code, c.code);
    EXPECT_EQ(parsed.Options->OutDir, c.outDir);
    EXPECT_EQ(parsed.Options->Workers, c.workers);
    EXPECT_EQ(parsed.Options->Paths, c.paths);
  }
}

// Only the first problem in word order is reported, and Options stays empty whenever Error is set,
// since ParseBatchWords moves the options out only on an empty error.
TEST(ParseBatchWordsTest, SaysWhatIsWrong) {
  struct Case { const char* name; std::vector<Text> words; Text error; };
  // "1000000" has seven digits, so WorkerCount refuses it before adding anything up; " " trims to
  // nothing, hence "needs a folder"; "--out=a" is not exactly "--", so it is an unknown option.
  const Case kCases[] = {
      {"no words", {}, "no code word and no file given"},
      {"no path", {"GBK"}, "no file or folder given"},
      {"bad code word", {"UTF8", "a"},
       "the code word must be GBK or BIG5, not UTF8"},
      {"unknown option", {"GBK", "-x", "a"}, "unknown option -x"},
      {"long unknown option", {"GBK", "--out=a", "a"},
       "unknown option --out=a"},
      {"outdir without a value", {"GBK", "a", "-o"},
       "option -o needs a value"},
      {"empty outdir", {"GBK", "-o", " ", "a"}, "option -o needs a folder"},
      {"workers not a number", {"GBK", "-j", "two", "a"},
       "option -j needs a number of 1 or more: two"},
      {"no workers", {"GBK", "-j", "0", "a"},
       "option -j needs a number of 1 or more: 0"},
      {"too many workers", {"GBK", "-j", "1000000", "a"},
       "option -j needs a number of 1 or more: 1000000"},
      {"an empty path", {"GBK", ""}, "an empty path"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const BatchWords parsed = ParseBatchWords(c.words);
    EXPECT_FALSE(parsed.Help);
    EXPECT_FALSE(parsed.Options.has_value());
    EXPECT_EQ(parsed.Error, c.error);
  }
}

// AsksForHelp scans before WordReader runs, so "UTF8" and "-x", usage errors on their own, are
// never reported; only a "--" ahead of the help word stops the scan.
TEST(ParseBatchWordsTest, HelpWinsOverEverythingElse) {
  struct Case { std::vector<Text> words; bool help; };
  const Case kCases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"UTF8", "--help"}, true},
      {{"GBK", "a", "-x", "-h"}, true},
      {{"GBK", "--", "--help"}, false},  // a file named --help
  };
  for (const Case& c : kCases) {
    // The last word is streamed so that a failure names its case.
    EXPECT_EQ(ParseBatchWords(c.words).Help, c.help) << c.words.back();
  }
}

// Only the last four bytes are lowered, by ASCII rules, so whatever bytes come before them cannot
// change the answer; ".xqf" alone is four bytes and counts, while "a.xqf.txt" fails because its
// last four are ".txt".
TEST(BatchNamesTest, XqfNamesInEveryLetterCase) {
  struct Case { Text name; bool xqf; };
  const Case kCases[] = {
      {"a.xqf", true},      {"a.XQF", true},  {"a.Xqf", true},
      {".xqf", true},       {"a.xqfx", false}, {"a.xq", false},
      {"axqf", false},      {"a.xqf.txt", false}, {"\xD6\xD0.XqF", true},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsXqfName(c.name), c.xqf) << c.name;
}

// DocumentBaseName cuts at the last dot unless that dot is the first byte, so ".xqf" keeps its
// whole name and "a.b.xqf" loses only ".xqf". It looks for the dot alone, never a separator, which
// the Big5 case relies on.
TEST(BatchNamesTest, DocumentNamesAndCopies) {
  struct Case { Text file; Text base; };
  const Case kCases[] = {
      {"game.xqf", "game"},  {"game.XQF", "game"}, {"a.b.xqf", "a.b"},
      {"game", "game"},      {"game.dat", "game"}, {".xqf", ".xqf"},
      {"\xB3\x5C.xqf", "\xB3\x5C"},  // a Big5 name whose trail byte is '\'
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DocumentBaseName(c.file), c.base) << c.file;
  }
  // " (N)" is added only for copy 2 and on; copy 1 is the plain NAME.txt.
  EXPECT_EQ(CopyName("game", 1), "game.txt");
  EXPECT_EQ(CopyName("game", 2), "game (2).txt");
  EXPECT_EQ(CopyName("a b", 12), "a b (12).txt");
}

// A separator is added only when FileNameStart finds a name part after the folder's last
// separator; "games/" ends in one, so no second is added, and the test expects '/' to end a folder
// on every system.
TEST(BatchNamesTest, JoinsPathsWithOneSeparator) {
  EXPECT_EQ(JoinPath("", "a.txt"), "a.txt");
  EXPECT_EQ(JoinPath("games", "a.txt"), "games" + kSlash + "a.txt");
  EXPECT_EQ(JoinPath("games/", "a.txt"), "games/a.txt");
}

// Only a count of exactly one file takes "file:"; zero, like twelve, takes "files:".
TEST(SummaryLineTest, CountsInPlainWords) {
  struct Case { BatchCounts counts; Text line; };
  const Case kCases[] = {
      {{12, 9, 2, 1}, "12 files: 9 converted, 2 with a problem, "
                      "1 not converted"},
      {{1, 1, 0, 0}, "1 file: 1 converted, 0 with a problem, "
                     "0 not converted"},
      {{0, 0, 0, 0}, "0 files: 0 converted, 0 with a problem, "
                     "0 not converted"},
  };
  for (const Case& c : kCases) EXPECT_EQ(SummaryLine(c.counts), c.line);
}

// The counts cover no task, fewer tasks than workers, and 300 tasks, well past the window of 2 *
// workers + 2 slots (12 for 5 workers), so the slots wrap many times.
TEST(RunOrderedTest, CommitsEveryResultOnceInOrder) {
  for (const int32_t workers : {1, 2, 5}) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{300}}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " +
                   std::to_string(count) + " tasks");
      // running counts the work calls under way; most keeps the greatest value it reached, which
      // must never pass the worker count.
      std::atomic<int32_t> running{0};
      std::atomic<int32_t> most{0};
      std::vector<size_t> committed;
      RunOrdered<size_t>(
          count, workers,
          [&](size_t i) {
            const int32_t now = ++running;
            int32_t seen = most.load();
            // Raises most to now unless another thread has already stored a larger value; a failed
            // exchange reloads seen and the loop tries again.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Uneven work, so that later tasks often finish first.
            volatile uint64_t sink = 0;
            // Task i loops (i % 7) * 20000 times: none for i = 0, 7, 14 and 120000 for i = 6. The
            // volatile sink keeps the compiler from dropping the loop.
            for (size_t k = 0; k < (i % 7) * 20000; ++k) sink = sink + k;
            --running;
            return i * 3;
          },
          [&](size_t i, size_t& result) {
            // Commit must get the result of the same index, never a neighbour's from a reused
            // slot.
            EXPECT_EQ(result, i * 3);
            committed.push_back(i);
          });
      // Each task is committed exactly once, and in the order of its index.
      ASSERT_EQ(committed.size(), count);
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(committed[i], i);
      EXPECT_LE(most.load(), workers);
    }
  }
}

Text ReadWholeFile(const std::string& path) {
  // Binary mode keeps line ends as written, so documents compare byte for byte with the program's
  // output.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A folder of its own for each test, the batch and the program run in it.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MakeTempDir gives an empty path on failure; the fatal assertion stops the test before
    // anything is written elsewhere.
    FDir = testing::MakeTempDir();
    ASSERT_FALSE(FDir.empty());
  }
  void TearDown() override { testing::RemoveTree(FDir); }

  std::string Path(const std::string& relative) const {
    // Paths built here use '/', which std::filesystem accepts on each system the tests run on.
    return FDir + "/" + relative;
  }
  void Write(const std::string& relative, const Text& bytes) {
    const std::filesystem::path path(Path(relative));
    // Parent folders are made first, so a test can lay out a whole tree with one call per file.
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(testing::WriteFileBytes(path.string(), bytes));
  }
  Text Read(const std::string& relative) const {
    return ReadWholeFile(Path(relative));
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(Path(relative));
  }
  // Every file below the folder, relative paths with '/', sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(FDir)) {
      // Only regular files are listed, so folders made by the batch do not show up by themselves;
      // a file standing where a folder is expected does.
      if (!entry.is_regular_file()) continue;
      std::string relative =
          std::filesystem::relative(entry.path(), FDir).generic_string();
      // The standard error capture is skipped in case it is still present.
      if (relative != "stderr") files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  struct BatchResult {
    int ExitCode = -1;
    Text Errors;  // standard error
    Text Output;  // standard output
  };
  // The program runs with the test folder as working folder, so relative paths in `args` resolve
  // inside it.
  BatchResult Batch(const std::vector<Text>& args) {
    RunOptions options;
    options.WorkDir = FDir;
    options.StdErrPath = Path("stderr");
    const ProgramResult r = RunProgram(PELORIN_BATCH_EXE, args, options);
    BatchResult result;
    result.ExitCode = r.ExitCode;
    result.Output = r.Output;
    // Standard error is read and removed at once, so neither Files() nor the next run sees it.
    result.Errors = Read("stderr");
    std::filesystem::remove(Path("stderr"));
    return result;
  }
  // What the single-file program writes for the game at `relative`, run
  // once per game and code word (a process is costly under Wine).
  Text Single(const std::string& relative, const char* code = "GBK") {
    const std::string key = relative + "|" + code;
    const auto known = FSingle.find(key);
    // The cache key joins path and code word, so one game read as GBK and as BIG5 are two entries.
    if (known != FSingle.end()) return known->second;
    RunOptions options;
    options.WorkDir = FDir;
    const ProgramResult r = RunProgram(PELORIN_EXE, {code, relative}, options);
    // Every game given to Single, including those whose moves stop early or cannot be read, is
    // expected to exit with 0.
    EXPECT_EQ(r.ExitCode, 0);
    FSingle[key] = r.Output;
    return r.Output;
  }

  std::string FDir;
  std::map<std::string, Text> FSingle;
};

// Lines of standard error, each with the system's line end.
Text Lines(const std::vector<Text>& lines) {
  Text text;
  // Each line, the summary included, ends with the system's line end, as Console::Line writes it.
  for (const Text& line : lines) text += line + Text(platform::LineEnd());
  return text;
}

// Judgement lines as the batch prints them after "PATH: ".
const Text kConverted = "converted";
const Text kLearned =
    "converted; moves read with a mask learned from the other files";
const Text kUnreadable =
    "moves unreadable: do not post this document; export the game again "
    "from the editor it came from";

// A game of legal moves without comments: with no comment to guess, a mask
// read from the moves gives the whole document of the standard-masked twin.
testing::XqfGame PlainGame(std::mt19937_64& random, int32_t moves) {
  // With CommentPercent at 0 and each record's comment cleared as well, no comment byte is left
  // for the text model to guess.
  testing::RandomGameOptions options;
  options.MainLine = moves;
  options.CommentPercent = 0;
  testing::XqfGame game = testing::RandomLegalGame(random, options);
  for (testing::XqfRecord& record : game.Records) record.Comment.clear();
  return game;
}

// Folder entries are sorted by bytes, files and folders together: "sample.xqf" comes before "sub"
// ('a' < 'u'), and inside sub "d.xqf" before "deeper" ('.' < 'e'). The .txt and .xqfx files are
// skipped.
TEST_F(BatchTest, ConvertsEveryXqfFileOfATreeBesideItAsTheProgramDoes) {
  std::mt19937_64 random(41);
  const std::vector<std::string> games = {
      "games/a.xqf",      "games/b.XQF",          "games/c.Xqf",
      "games/sub/d.xqf",  "games/sub/deeper/e.xQf", "games/z/f.xqf",
  };
  for (const std::string& name : games) {
    testing::RandomGameOptions options;
    options.MainLine = 30;
    Write(name, testing::BuildXqf(testing::RandomLegalGame(random, options)));
  }
  Write("games/sample.xqf", testing::BuildXqf(testing::SampleGame()));
  Write("games/notes.txt", "not a game");
  Write("games/g.xqfx", testing::BuildXqf(testing::SampleGame()));
  const BatchResult r = Batch({"GBK", "games"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "");
  const std::vector<std::string> order = {
      "a.xqf", "b.XQF", "c.Xqf", "sample.xqf", "sub/d.xqf",
      "sub/deeper/e.xQf", "z/f.xqf"};
  std::vector<Text> lines;
  for (const std::string& name : order) {
    Text shown = "games" + kSlash + name;
    // The batch joins found names with the system separator, so the expected line is rewritten the
    // same way.
    std::replace(shown.begin(), shown.end(), '/', kSlash[0]);
    lines.push_back(shown + ": " + kConverted);
  }
  lines.push_back("7 files: 7 converted, 0 with a problem, 0 not converted");
  EXPECT_EQ(r.Errors, Lines(lines));
  for (const std::string& name : order) {
    SCOPED_TRACE(name);
    const std::string game = "games/" + name;
    const std::string text = game.substr(0, game.size() - 4) + ".txt";
    const Text document = Read(text);
    EXPECT_NE(document.find("[/DhtmlXQ]"), Text::npos);
    EXPECT_EQ(document, Single(game));
  }
  // Seven games, their seven documents, notes.txt and g.xqfx: 2 * 7 + 2 files, so no temporary
  // file stayed.
  EXPECT_EQ(Files().size(), 2 * order.size() + 2);  // nothing else written
}

TEST_F(BatchTest, KeepsAnExistingDocumentBesideTheGame) {
  Write("a.xqf", testing::BuildXqf(testing::SampleGame()));
  Write("a.txt", "keep me\r\n");
  const Text expected = Single("a.xqf", "BIG5");
  // Beside the game Place keeps existing names: the first run finds a.txt taken and writes a
  // (2).txt, the second finds both taken and writes a (3).txt.
  for (const char* copy : {"a (2).txt", "a (3).txt"}) {
    const BatchResult r = Batch({"BIG5", "a.xqf"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Errors, Lines({"a.xqf: converted", "1 file: 1 converted, 0 "
                                                   "with a problem, 0 not "
                                                   "converted"}));
    EXPECT_EQ(Read(copy), expected) << copy;
  }
  EXPECT_EQ(Read("a.txt"), "keep me\r\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"a (2).txt", "a (3).txt",
                                               "a.txt", "a.xqf"}));
}

// The outdir does not exist yet; RunBatch makes every folder of it before any conversion. The
// second round runs over documents already there, which must be replaced, not copied.
TEST_F(BatchTest, WritesUnderOutdirWithTheTreeKeptAndReplaces) {
  std::mt19937_64 random(43);
  for (const char* name : {"in/x.xqf", "in/sub/y.XQF", "one/z.xqf"}) {
    Write(name, testing::BuildXqf(PlainGame(random, 20)));
  }
  Write("out/sub/y.txt", "an old document\r\n");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const BatchResult r =
        Batch({"GBK", "-o", "out/new" + kSlash + "deep", "in", "one/z.xqf"});
    EXPECT_EQ(r.ExitCode, 0);
    // Inside "in", "sub" sorts before "x.xqf", and the file given on its own comes after the
    // folder given before it; its line keeps the '/' it was typed with.
    EXPECT_EQ(r.Errors,
              Lines({"in" + kSlash + "sub" + kSlash + "y.XQF: converted",
                     "in" + kSlash + "x.xqf: converted",
                     "one/z.xqf: converted",
                     "3 files: 3 converted, 0 with a problem, 0 not "
                     "converted"}));
    EXPECT_EQ(Read("out/new/deep/x.txt"), Single("in/x.xqf"));
    EXPECT_EQ(Read("out/new/deep/sub/y.txt"), Single("in/sub/y.XQF"));
    // A file given on its own goes straight into the outdir, with no folder for "one".
    EXPECT_EQ(Read("out/new/deep/z.txt"), Single("one/z.xqf"));
  }
  // Replaced where it stands: no copies, nothing beside the games.
  Batch({"GBK", "-o", "out", "in"});
  // The old document left under out/sub is replaced where it stands, without a copy beside it.
  EXPECT_EQ(Read("out/sub/y.txt"), Single("in/sub/y.XQF"));
  EXPECT_EQ(Files(), (std::vector<std::string>{
                         "in/sub/y.XQF", "in/x.xqf", "one/z.xqf",
                         "out/new/deep/sub/y.txt", "out/new/deep/x.txt",
                         "out/new/deep/z.txt", "out/sub/y.txt", "out/x.txt"}));
}

// GiveDistinctNames in file order: c1/x gets x.txt; in c2, "x (2).xqf" sorts first (' ' < '.') and
// takes x (2).txt; c2/x.xqf then finds x.txt and x (2).txt taken and gets x (3).txt. The second
// round gives the same names again.
TEST_F(BatchTest, GamesOfOneNameUnderOutdirEachKeepTheirDocument) {
  std::mt19937_64 random(47);
  for (const char* name : {"c1/x.xqf", "c2/x.xqf", "c2/x (2).xqf"}) {
    Write(name, testing::BuildXqf(PlainGame(random, 20)));
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const BatchResult r = Batch({"GBK", "-o", "out", "c1", "c2"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(Read("out/x.txt"), Single("c1/x.xqf"));
    EXPECT_EQ(Read("out/x (3).txt"), Single("c2/x.xqf"));
    EXPECT_EQ(Read("out/x (2).txt"), Single("c2/x (2).xqf"));
  }
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"c1/x.xqf", "c2/x (2).xqf", "c2/x.xqf",
                                      "out/x (2).txt", "out/x (3).txt",
                                      "out/x.txt"}));
}

TEST_F(BatchTest, NamesEachFileThatIsNotAGameAndWritesNothingForIt) {
  Text badVersion = testing::BuildXqf(testing::SampleGame());
  // The expected line reads this byte as version 1.9.
  badVersion[2] = 19;  // version byte
  Write("d/a.xqf", testing::BuildXqf(testing::SampleGame()));
  Write("d/b.xqf", Text(600, 'A'));
  Write("d/c.xqf", "XQ");
  Write("d/d.xqf", badVersion);
  const BatchResult r = Batch({"GBK", "d"});
  EXPECT_EQ(r.ExitCode, 1);
  const Text d = "d" + kSlash;
  EXPECT_EQ(r.Errors,
            Lines({d + "a.xqf: converted",
                   d + "b.xqf: not an XQF game file: it does not start with "
                       "the XQF mark",
                   d + "c.xqf: not an XQF game file: shorter than 496 bytes",
                   d + "d.xqf: not an XQF game file: version 1.9 is not "
                       "one of 1.0 to 1.8",
                   "4 files: 1 converted, 0 with a problem, 3 not converted"}));
  // Only the one game gets a document; for each file that is not a game the temporary file is
  // discarded.
  EXPECT_EQ(Files(), (std::vector<std::string>{"d/a.txt", "d/a.xqf", "d/b.xqf",
                                               "d/c.xqf", "d/d.xqf"}));
}

// A plain file stands where b's folder must go, so making that folder fails when the document's
// first byte comes; the error is kept until Close, and the line says "could not be written" and
// counts b as not converted.
TEST_F(BatchTest, ADocumentThatCannotBeWrittenLeavesNoFileAndSaysSo) {
  Write("in/a.xqf", testing::BuildXqf(testing::SampleGame()));
  Write("in/sub/b.xqf", testing::BuildXqf(testing::SampleGame()));
  Write("out/sub", "a file where the folder for b.txt would go");
  const BatchResult r = Batch({"GBK", "-o", "out", "in"});
  EXPECT_EQ(r.ExitCode, 1);
  const Text in = "in" + kSlash;
  const Text line = in + "sub" + kSlash + "b.xqf: could not be written: ";
  const Text eol(platform::LineEnd());
  // The error text after the colon comes from the system, so only the start of b's line and the
  // summary are looked for; a's line must still come first.
  EXPECT_EQ(r.Errors.substr(0, r.Errors.find(eol) + eol.size()),
            in + "a.xqf: converted" + eol);
  EXPECT_NE(r.Errors.find(eol + line), Text::npos);
  EXPECT_NE(r.Errors.find(eol + "2 files: 1 converted, 0 with a problem, "
                          "1 not converted" + eol),
            Text::npos);
  // b leaves no file at all, and out/sub is still the plain file.
  EXPECT_EQ(Files(), (std::vector<std::string>{"in/a.xqf", "in/sub/b.xqf",
                                               "out/a.txt", "out/sub"}));
}

TEST_F(BatchTest, UsageErrorsExitWithTwoAndConvertNothing) {
  Write("a.xqf", testing::BuildXqf(testing::SampleGame()));
  Write("file", "x");
  struct Case { const char* name; std::vector<Text> args; Text problem; };
  const Case kCases[] = {
      {"no words", {}, "no code word and no file given"},
      {"no path", {"GBK"}, "no file or folder given"},
      {"bad code word", {"GB2312", "a.xqf"},
       "the code word must be GBK or BIG5, not GB2312"},
      {"unknown option", {"GBK", "--fast", "a.xqf"}, "unknown option --fast"},
      {"missing path", {"GBK", "a.xqf", "gone.xqf"},
       "no such file or folder: gone.xqf"},
      {"outdir under a file", {"GBK", "-o", "file/out", "a.xqf"},
       "cannot make the folder file/out: "},
  };
  // Each usage error must come before any conversion: the problem line first, the usage text last,
  // and the folder unchanged, so not even the outdir was made. The reason for "cannot make the
  // folder" comes from the system, so only its start is compared.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const BatchResult r = Batch(c.args);
    EXPECT_EQ(r.ExitCode, 2);
    const Text first = "pelorin-batch: " + c.problem;
    EXPECT_EQ(r.Errors.substr(0, first.size()), first);
    EXPECT_EQ(r.Errors.substr(r.Errors.size() - UsageText().size()),
              UsageText());
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.xqf", "file"}));
  }
  // --help goes to standard output with exit 0 and leaves standard error empty.
  const BatchResult help = Batch({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Output, UsageText());
  EXPECT_EQ(help.Errors, "");
}

TEST_F(BatchTest, SaysSoOfAFolderWithoutGames) {
  Write("empty/notes.txt", "x");
  Write("a.xqf", testing::BuildXqf(testing::SampleGame()));
  const BatchResult r = Batch({"GBK", "empty", "a.xqf"});
  // The empty folder is not counted among the files, yet it alone makes the exit status 1; its
  // line comes first because it was given first.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Errors,
            Lines({"empty: no .xqf file in this folder or below it",
                   "a.xqf: converted",
                   "1 file: 1 converted, 0 with a problem, 0 not converted"}));
  EXPECT_EQ(Read("a.txt"), Single("a.xqf"));
}

TEST_F(BatchTest, AGameThatStopsEarlyIsWrittenAndCounted) {
  // Version 1.2: no body mask, the moves read as they are stored.
  testing::XqfGame game = testing::SampleGame();
  game.Version = 12;
  testing::XqfGame illegal = game;
  // Destination 44 makes the fourth record's move illegal.
  illegal.Records[3].Destination = 44;  // Red's horse cannot get there
  const Text whole = testing::BuildXqf(game);
  Text inComment = whole;  // the last comment cut
  // Cutting 6 bytes ends the file inside the last comment, 4 bytes inside the variation's reply,
  // giving different stop lines.
  testing::TruncateTo(inComment, whole.size() - 6);
  Text atRecord = whole;   // the variation's reply cut away
  testing::TruncateTo(atRecord, whole.size() - 4);
  struct Case { std::string name; Text image; Text line; };
  const Case kCases[] = {
      {"a.xqf", testing::BuildXqf(illegal),
       "stops early at ply 3: move 3 is not legal in its position; the file "
       "may be damaged from there"},
      {"b.xqf", inComment, "stops early at ply 2: record 5 is damaged"},
      {"c.xqf", atRecord, "stops early at ply 2: the file ends inside the game"},
  };
  std::vector<Text> lines;
  for (const Case& c : kCases) {
    Write("s/" + c.name, c.image);
    lines.push_back("s" + kSlash + c.name + ": " + c.line);
  }
  lines.push_back("3 files: 0 converted, 3 with a problem, 0 not converted");
  const BatchResult r = Batch({"GBK", "s"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Errors, Lines(lines));
  for (const Case& c : kCases) {
    // The document of a game with a problem is still written, named after the game with ".txt".
    const std::string text = "s/" + c.name.substr(0, 1) + ".txt";
    EXPECT_EQ(Read(text), Single("s/" + c.name)) << c.name;
  }
}

// Files of one maker share a mask text generated here. The long games give
// their mask away on their own; the short one only through them.
class PooledBatchTest : public BatchTest {
 protected:
  void WriteCollection(uint64_t start) {
    std::mt19937_64 random(start);
    // One random engine feeds the mask text and every game, so the seed fixes the whole
    // collection.
    const std::array<uint8_t, 32> text = testing::RandomMaskText(random);
    for (int i = 1; i <= 4; ++i) {
      testing::XqfGame game = PlainGame(random, 70);
      game.MaskText = text;
      Write("c/long" + std::to_string(i) + ".xqf", testing::BuildXqf(game));
    }
    // The short game is written twice: first with the standard mask, before its mask text is set,
    // as the twin whose document the pooled reading must match, then with the collection's mask
    // text.
    FShort = PlainGame(random, 8);
    Write("standard/short.xqf", testing::BuildXqf(FShort));
    FShort.MaskText = text;
    Write("c/short.xqf", testing::BuildXqf(FShort));
  }
  testing::XqfGame FShort;
};

TEST_F(PooledBatchTest, AShortGameIsReadThroughTheOtherFiles) {
  WriteCollection(45);
  // Alone, the short game's moves cannot be read.
  Write("alone/short.xqf", Read("c/short.xqf"));
  const BatchResult alone = Batch({"GBK", "alone"});
  EXPECT_EQ(alone.ExitCode, 1);
  EXPECT_EQ(alone.Errors,
            Lines({"alone" + kSlash + "short.xqf: " + kUnreadable,
                   "1 file: 0 converted, 1 with a problem, 0 not converted"}));
  // Even unreadable, its document is written and counts as a problem.
  EXPECT_EQ(Read("alone/short.txt"), Single("alone/short.xqf"));
  // Together with the long ones, it reads as its standard-masked twin.
  for (const char* workers : {"1", "3"}) {
    SCOPED_TRACE(workers);
    std::filesystem::remove_all(Path("out"));
    const BatchResult r = Batch({"GBK", "-j", workers, "-o", "out", "c"});
    EXPECT_EQ(r.ExitCode, 0);
    const Text c = "c" + kSlash;
    EXPECT_EQ(r.Errors,
              Lines({c + "long1.xqf: converted", c + "long2.xqf: converted",
                     c + "long3.xqf: converted", c + "long4.xqf: converted",
                     c + "short.xqf: " + kLearned,
                     "5 files: 5 converted, 0 with a problem, 0 not "
                     "converted"}));
    for (int i = 1; i <= 4; ++i) {
      const std::string name = "long" + std::to_string(i);
      EXPECT_EQ(Read("out/" + name + ".txt"), Single("c/" + name + ".xqf"));
    }
    // The first reading of the short game differs from its twin's, so the equal document below
    // comes from what the pool learnt.
    EXPECT_NE(Single("c/short.xqf"), Single("standard/short.xqf"));
    EXPECT_EQ(Read("out/short.txt"), Single("standard/short.xqf"));
  }
  // Beside the games: the second reading replaced the first document.
  const BatchResult beside = Batch({"GBK", "c"});
  EXPECT_EQ(beside.ExitCode, 0);
  EXPECT_EQ(Read("c/short.txt"), Single("standard/short.xqf"));
  for (const std::string& file : Files()) {
    EXPECT_EQ(file.find("(2)"), std::string::npos) << file;
    EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace pelorin
