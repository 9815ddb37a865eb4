// Runs the real executable on files the tests build and compares every byte
// of its standard output and its exit code.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "testing/random_game.h"
#include "testing/run_program.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using namespace std::string_literals;
using testing::ProgramResult;
using testing::RunOptions;
using testing::RunProgram;
using testing::StdOutTarget;

const Text kUsage = "Pelorin GBK GBK.XQF\r\nPelorin Big5 Big5.XQF\r\n";
const Text kMissing = "**Error**: Source file not Exist: \r\n";
#ifdef _WIN32
constexpr char kSlash = '\\';
#else
constexpr char kSlash = '/';
#endif

Text ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// `path` as the program sees it from any folder: under Wine "/x" is "Z:\x".
std::string NativePath(const std::string& path) {
#ifdef _WIN32
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (n > 0 && n < MAX_PATH) return std::string(full, n);
#endif
  return path;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = testing::MakeTempDir();
    ASSERT_FALSE(FDir.empty());
#ifndef _WIN32
    char* real = realpath(FDir.c_str(), nullptr);
    FDir = real;
    free(real);
#endif
  }
  void TearDown() override { testing::RemoveTree(FDir); }

  std::string Path(const std::string& name) const { return FDir + kSlash + name; }
  std::string Write(const std::string& name, const Text& bytes) const {
    EXPECT_TRUE(testing::WriteFileBytes(Path(name), bytes));
    return Path(name);
  }
  ProgramResult Run(const std::vector<Text>& args, RunOptions options = {}) {
    if (options.WorkDir.empty()) options.WorkDir = FDir;
    return RunProgram(PELORIN_EXE, args, options);
  }

  std::string FDir;
};

TEST_F(EndToEndTest, UsageText) {
  const std::string game = Write("g.xqf", testing::BuildXqf({}));
  const std::vector<std::vector<Text>> kCalls = {
      {},
      {"GBK"},
      {"GBK", game, "extra"},
      {"GB2312", game},
      {"BIG-5", game},
      {"CP936", game},
      {"936", game},
      {"GBK ", game},          // a blank inside the quoted code word
      {"UTF8", "missing.xqf"}, // the path is not looked at
  };
  for (const std::vector<Text>& args : kCalls) {
    SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.Output, kUsage);
    EXPECT_EQ(r.ExitCode, 0);
  }
}

TEST_F(EndToEndTest, MissingFileShowsTheFullPathWithoutLineEnd) {
  ASSERT_TRUE(std::filesystem::create_directory(Path("sub")));
  struct Case { Text argument; Text shown; };
  const Case kCases[] = {
      {"missing.xqf", Path("missing.xqf")},
      {"./sub/../missing.xqf", Path("missing.xqf")},
      {"sub", Path("sub")},  // a directory
      {" \t sub/ \t", Path("sub") + kSlash},
      {"   ", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argument);
    const ProgramResult r = Run({"gbk", c.argument});
    EXPECT_EQ(r.Output, kMissing + c.shown);
    EXPECT_EQ(r.ExitCode, 0);
  }
}

TEST_F(EndToEndTest, ConvertsInEveryLetterCaseAndTrimsThePath) {
  Write("g.xqf", testing::BuildXqf({}));
  const Text gbk = Run({"GBK", "g.xqf"}).Output;
  ASSERT_NE(gbk.find("[DhtmlXQ_ver]xiangqi_example_org[/DhtmlXQ_ver]"),
            Text::npos);
  for (const char* word : {"gbk", "Gbk", "gBK"}) {
    EXPECT_EQ(Run({word, " \tg.xqf\r\n "}).Output, gbk) << word;
  }
  const Text big5 = Run({"BIG5", "g.xqf"}).Output;
  ASSERT_NE(big5.find("[DhtmlXQ_ver]xiangqi_example_org_big5[/DhtmlXQ_ver]"),
            Text::npos);
  for (const char* word : {"big5", "Big5", "bIG5"}) {
    EXPECT_EQ(Run({word, Path("g.xqf")}).Output, big5) << word;
  }
}

TEST_F(EndToEndTest, SampleGameMatchesItsExpectedDocument) {
  const std::string sample = std::string(PELORIN_TESTDATA) + "/sample.xqf";
  EXPECT_EQ(ReadWholeFile(sample), testing::BuildXqf(testing::SampleGame()));
  const ProgramResult r = Run({"GBK", NativePath(sample)});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output,
            ReadWholeFile(std::string(PELORIN_TESTDATA) + "/sample.expected"));
}

TEST_F(EndToEndTest, WholeDocumentOfAMaskedGameWithEmptyHeader) {
  testing::XqfGame game;
  game.Version = 18;
  game.Result = 2;
  testing::XqfRecord root;
  root.HasNext = true;
  testing::XqfRecord move;
  move.Source = 72;
  move.Destination = 42;
  move.Comment = "\xD6\xD0\xC5\xDA\r\n";
  game.Records = {root, move};
  game.Texts[6] = "  \t";  // only blanks: no tag
  const ProgramResult r = Run({"GBK", Write("m.xqf", testing::BuildXqf(game))});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output,
            "[DhtmlXQ]\r\n"
            "[DhtmlXQ_ver]xiangqi_example_org[/DhtmlXQ_ver]\r\n"
            "[DhtmlXQ_init]500,350[/DhtmlXQ_init]\r\n"
            "[DhtmlXQ_result]\xBA\xDA\xCA\xA4[/DhtmlXQ_result]\r\n"
            "[DhtmlXQ_binit]8979695949392919097717866646260600102030405060708"
            "012720323436383[/DhtmlXQ_binit]\r\n"
            "[DhtmlXQ_movelist]7747[/DhtmlXQ_movelist]\r\n"
            "[DhtmlXQ_comment1]\xD6\xD0\xC5\xDA[/DhtmlXQ_comment1]\r\n"
            "[DhtmlXQ_refer]http%3A//xiangqi.example.org/%0D%0Ahttp%3A//"
            "xiangqi.example.org/vidod/dhtmlxq/frame.htm[/DhtmlXQ_refer]\r\n"
            "[DhtmlXQ_generator]pelorin.example.org[/DhtmlXQ_generator]\r\n"
            "[/DhtmlXQ]\r\n");
}

TEST_F(EndToEndTest, GameMaskedWithAnotherTextReadsAsItsStandardTwin) {
  // A game of 60 legal moves and no comments, written once with the standard
  // mask and once with a text the program does not know: the same document.
  std::mt19937_64 random(7);
  testing::RandomGameOptions options;
  options.MainLine = 60;
  options.CommentPercent = 0;
  testing::XqfGame game = testing::RandomLegalGame(random, options);
  for (testing::XqfRecord& record : game.Records) record.Comment.clear();
  const ProgramResult standard =
      Run({"GBK", Write("standard.xqf", testing::BuildXqf(game))});
  game.MaskText = testing::RandomMaskText(random);
  const ProgramResult other =
      Run({"GBK", Write("other.xqf", testing::BuildXqf(game))});
  EXPECT_EQ(standard.ExitCode, 0);
  EXPECT_EQ(other.ExitCode, 0);
  EXPECT_NE(standard.Output.find("[DhtmlXQ_movelist]"), Text::npos);
  EXPECT_EQ(other.Output, standard.Output);
}

TEST_F(EndToEndTest, ValidationMessages) {
  Text notXqf(600, 'A');
  Text badVersion = testing::BuildXqf({});
  badVersion[2] = 19;
  struct Case { Text bytes; Text expected; };
  const Case kCases[] = {
      {"XQ", "**Error**: File Size less than 496 byte.\r\n"},
      {notXqf, "**Error**: This File is not XQF file.\r\n"},
      {badVersion, "**Error**: Ver < 1.0 Or Ver > 1.8\r\n"},
  };
  for (const Case& c : kCases) {
    const ProgramResult r = Run({"GBK", Write("v.xqf", c.bytes)});
    EXPECT_EQ(r.Output, c.expected);
    EXPECT_EQ(r.ExitCode, 0);
  }
}

#ifndef _WIN32
TEST_F(EndToEndTest, SpecialFilesNeverHang) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const Text tooSmall = "**Error**: File Size less than 496 byte.\r\n";
  for (const std::string& path : {Path("fifo"), std::string("/dev/zero")}) {
    const ProgramResult r = Run({"GBK", path});
    EXPECT_EQ(r.Output, tooSmall) << path;
    EXPECT_EQ(r.ExitCode, 0);
  }
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
  EXPECT_EQ(Run({"GBK", "dangling"}).Output, kMissing + Path("dangling"));
}

// A socket file exists but cannot be opened, not even by root.
TEST_F(EndToEndTest, FileThatCannotBeOpened) {
  const std::string path = Path("sock");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const ProgramResult r = Run({"GBK", "sock"});
  close(fd);
  EXPECT_EQ(r.Output, "**Error**: Cannot open file " + path + "\r\n");
  EXPECT_EQ(r.ExitCode, 0);
}
#endif  // the Windows counterparts are in end_to_end_win32_test.cpp

TEST_F(EndToEndTest, HugeFileIsRefusedWithTheLimit) {
  const std::string path = Write("huge.xqf", "");
  std::filesystem::resize_file(path, (std::uintmax_t{1} << 31) + 5);
  const ProgramResult r = Run({"GBK", path});
  EXPECT_EQ(r.Output,
            "**Error**: File too large: 2147483653 bytes; the limit is "
            "2147483647 bytes\r\n");
  EXPECT_EQ(r.ExitCode, 0);
}

TEST_F(EndToEndTest, TooLongPathGetsAnErrorLine) {
  const Text name(5000, 'n');
  const ProgramResult r = Run({"GBK", name});
  EXPECT_EQ(r.Output.rfind("**Error**: Source path too long: ", 0), 0u)
      << r.Output;
  EXPECT_EQ(r.Output.substr(r.Output.size() - 2), "\r\n");
  EXPECT_EQ(r.ExitCode, 0);
}

// Output that cannot be written: nothing is shown, and the exit code says so.
TEST_F(EndToEndTest, UnwritableStandardOutputFailsTheRun) {
  const std::string game = Write("g.xqf", testing::BuildXqf(testing::SampleGame()));
  RunOptions closed;
  closed.Target = StdOutTarget::Closed;
  RunOptions full;
  full.Target = StdOutTarget::File;
  full.StdOutPath = "/dev/full";
  RunOptions broken;
  broken.Target = StdOutTarget::BrokenPipe;
  for (const RunOptions& options : {closed, full, broken}) {
    SCOPED_TRACE(static_cast<int>(options.Target));
    EXPECT_EQ(Run({"GBK", game}, options).ExitCode, 1);
    EXPECT_EQ(Run({}, options).ExitCode, 1);  // the usage text as well
  }
}

// The limit is set with setrlimit, which Windows lacks.
#ifndef _WIN32
// Sanitizer runtimes reserve far more address space than any limit a test
// can set, so the limit tests run in the plain builds only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Under a lowered address-space limit every allocation failure ends in its
// error line: the file's buffer with the stream's message, the decoded game
// with "Out of memory"; a game that fits still converts.
TEST_F(EndToEndTest, MemoryLimitGivesErrorLinesNotCrashes) {
  if (kSanitized) GTEST_SKIP() << "address-space limits need a plain build";
  constexpr uint64_t kLimit = uint64_t{48} << 20;
  const std::string sparse = Write("sparse.xqf", "");
  ASSERT_EQ(truncate(sparse.c_str(), off_t{64} << 20), 0);
  // A chain of alternatives: every record ends its line and announces the
  // next, so every one opens a branch, 12 bytes of branch table for 8 bytes
  // of file.
  testing::XqfGame header;
  header.Version = 10;
  Text chain = testing::BuildXqf(header);
  for (int i = 0; i < (3 << 20); ++i) {
    chain += std::string_view("\x18\x20\x0F\x00\x00\x00\x00\x00", 8);
  }
  const std::string branchy = Write("branchy.xqf", chain);
  chain = Text();
  const std::string sample =
      Write("sample.xqf", testing::BuildXqf(testing::SampleGame()));
  const Text expected =
      ReadWholeFile(std::string(PELORIN_TESTDATA) + "/sample.expected");
  struct Case { std::string path; Text output; };
  const Case kCases[] = {
      {sparse, "**Error**: Out of memory while expanding memory stream\r\n"},
      {branchy, "**Error**: Out of memory\r\n"},
      {sample, expected},
  };
  RunOptions limited;
  limited.AddressSpaceLimit = kLimit;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const ProgramResult r = Run({"GBK", c.path}, limited);
    EXPECT_EQ(r.Output.substr(0, 4096), c.output.substr(0, 4096));
    EXPECT_EQ(r.Output.size(), c.output.size());
    EXPECT_EQ(r.ExitCode, 0);
  }
  // Without the limit the branch-rich game converts; and a game of 24 MiB
  // of comment converts within the limit, its comments kept in the memory
  // the file was read into.
  const ProgramResult free = Run({"GBK", branchy});
  EXPECT_EQ(free.ExitCode, 0);
  EXPECT_TRUE(free.Output.ends_with("[/DhtmlXQ]\r\n"));
  testing::XqfGame commented = testing::SampleGame();
  commented.Records[0].Comment = Text(24 << 20, 'c');
  const std::string big = Write("big.xqf", testing::BuildXqf(commented));
  const ProgramResult converted = Run({"GBK", big}, limited);
  EXPECT_EQ(converted.ExitCode, 0);
  EXPECT_TRUE(converted.Output.ends_with("[/DhtmlXQ]\r\n"));
  EXPECT_NE(converted.Output.find(Text(24 << 20, 'c')), Text::npos);
}
#endif

}  // namespace
}  // namespace pelorin
