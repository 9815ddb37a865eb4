// Windows behaviour of the real executable under Wine: command-line words,
// sharing, devices, and the system code page. The LocaleTest suite also runs
// under Chinese and Japanese locales (CTest entries locale_*), because Wine
// takes the code page from LC_ALL when it starts and children inherit it.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/run_program.h"
#include "testing/xqf_builder.h"

namespace pelorin {
namespace {

using testing::ProgramResult;
using testing::RunOptions;
using testing::RunProgram;

const Text kUsage = "Pelorin GBK GBK.XQF\r\nPelorin Big5 Big5.XQF\r\n";
const Text kMissing = "**Error**: Source file not Exist: \r\n";

Text ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Win32EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = testing::MakeTempDir();
    ASSERT_FALSE(FDir.empty());
    FSample = testing::BuildXqf(testing::SampleGame());
    FExpected =
        ReadWholeFile(std::string(PELORIN_TESTDATA) + "/sample.expected");
    ASSERT_FALSE(FExpected.empty());
  }
  void TearDown() override { testing::RemoveTree(FDir); }

  std::string Path(const std::string& name) const { return FDir + "\\" + name; }
  // Through CreateFileA, which takes the name in the ANSI code page as the
  // program does (the C runtime's fopen need not).
  std::string Write(const std::string& name, const Text& bytes) const {
    const std::string path = Path(name);
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    EXPECT_NE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                        &written, nullptr), 0);
    EXPECT_EQ(written, bytes.size());
    CloseHandle(file);
    return path;
  }
  // Runs the program with `arguments` written after its quoted name as they
  // stand, in the test's folder.
  ProgramResult RunRaw(const Text& arguments, const char* program = PELORIN_EXE) {
    RunOptions options;
    options.WorkDir = FDir;
    options.RawArguments = arguments;
    return RunProgram(program, {}, options);
  }

  std::string FDir;
  Text FSample;
  Text FExpected;
};

using CommandLineTest = Win32EndToEnd;

TEST_F(CommandLineTest, WordsFromTheOneCommandLineString) {
  Write("g.xqf", FSample);
  Write("a b.xqf", FSample);
  struct Case { Text arguments; Text expected; };
  const Case kCases[] = {
      {"GBK g.xqf", FExpected},
      {"gbk\tg.xqf", FExpected},
      {"GBK \"a b.xqf\"", FExpected},
      {"GBK a\" \"b.xqf", FExpected},  // a quoted stretch inside the word
      {"GBK \" \ta b.xqf \" ", FExpected},  // trimmed inside the quotes
      {"\"\" GBK \"\" \"a b.xqf\" \"\"", FExpected},  // "" is not counted
      {"\"GBK\" \"g.xqf", FExpected},  // an open quote runs to the end
      {"GBK a b.xqf", kUsage},         // three words
      {"GBK \"\"", kUsage},            // one word
      {"\"GBK \" g.xqf", kUsage},      // the code word is not trimmed
      {"", kUsage},
      {"GBK \"no such.xqf\"", kMissing + Path("no such.xqf")},
      {"GBK a\\\"b c\\\"", kMissing + Path("a\\b c\\")},  // no escape
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments);
    const ProgramResult r = RunRaw(c.arguments);
    EXPECT_EQ(r.Output, c.expected);
    EXPECT_EQ(r.ExitCode, 0);
  }
}

using SharingTest = Win32EndToEnd;

// The program opens its file for reading with write sharing denied: another
// handle that may write, or that shares nothing, keeps it out.
TEST_F(SharingTest, FileHeldOpenForWritingCannotBeOpened) {
  const std::string path = Write("held.xqf", FSample);
  const Text cannotOpen = "**Error**: Cannot open file " + path + "\r\n";
  struct Case { const char* name; DWORD access; DWORD share; Text expected; };
  const Case kCases[] = {
      {"writer sharing all", GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, cannotOpen},
      {"reader sharing nothing", GENERIC_READ, 0, cannotOpen},
      {"reader sharing reads", GENERIC_READ, FILE_SHARE_READ, FExpected},
      {"reader sharing all", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE, FExpected},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const HANDLE held = CreateFileA(path.c_str(), c.access, c.share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProgramResult r = RunRaw("GBK held.xqf");
    CloseHandle(held);
    EXPECT_EQ(r.Output, c.expected);
    EXPECT_EQ(r.ExitCode, 0);
  }
  EXPECT_EQ(RunRaw("GBK held.xqf").Output, FExpected);  // once let go
}

using DeviceTest = Win32EndToEnd;

// A device or a pipe either fails the existence test or loads as empty; it is
// never read, so the program never waits on it.
TEST_F(DeviceTest, DevicesAndPipesNeverHang) {
  const std::string pipeName = "\\\\.\\pipe\\pelorin_e2e_" +
                               std::to_string(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const Text tooSmall = "**Error**: File Size less than 496 byte.\r\n";
  for (const std::string& name : {std::string("NUL"), std::string("CONIN$"),
                                  pipeName}) {
    SCOPED_TRACE(name);
    const ProgramResult r = RunRaw("GBK " + name);
    EXPECT_TRUE(r.Output == tooSmall ||
                r.Output.rfind(kMissing + "\\\\.\\", 0) == 0)
        << r.Output;
    EXPECT_EQ(r.ExitCode, 0);
  }
  CloseHandle(server);
}

using LocaleTest = Win32EndToEnd;

// Row 2 of the code-page table holds the ANSI code page that the program
// started under and its lead bytes; GBK and Big5 still select rows 0 and 1
// (81 30 is L S under row 0, L T under a row 2 holding 0x81).
TEST_F(LocaleTest, Row2HoldsTheSystemCodePage) {
  struct Case { UINT codePage; Text expected; };
  const Case kCases[] = {
      {1252, "row2 1252 -\r\n936 LS LT\r\n950 SS LS\r\n1252 SS SS\r\n"},
      {936, "row2 936 81-FE\r\n936 LS LT\r\n950 SS LS\r\n936 LS LT\r\n"},
      {950, "row2 950 81-FE\r\n936 LS LT\r\n950 SS LS\r\n950 SS LS\r\n"},
      {932,
       "row2 932 81-9F E0-FC\r\n936 LS LT\r\n950 SS LS\r\n932 LT SS\r\n"},
  };
  for (const Case& c : kCases) {
    if (c.codePage != GetACP()) continue;
    const ProgramResult r = RunRaw("", PELORIN_CODE_PAGE_PROBE);
    EXPECT_EQ(r.Output, c.expected);
    EXPECT_EQ(r.ExitCode, 0);
    return;
  }
  GTEST_SKIP() << "no case for code page " << GetACP();
}

// Double-byte file names in the system code page, some with a second byte
// of 0x5C (the backslash), reach the file and the messages byte for byte.
TEST_F(LocaleTest, DoubleBytePathsUnderTheSystemCodePage) {
  struct Case { UINT codePage; Text withBlank; Text trail5C; };
  const Case kCases[] = {
      // GBK: 中文 棋谱, and 昞 (95 5C)
      {936, "\xD6\xD0\xCE\xC4 \xC6\xE5\xC6\xD7.xqf", "\x95\x5C.xqf"},
      // Big5: 中文 棋譜, and 功 (A5 5C)
      {950, "\xA4\xA4\xA4\xE5 \xB4\xD1\xC3\xD0.xqf", "\xA5\x5C.xqf"},
      // Shift-JIS: 表 (95 5C) twice, and ソ (83 5C)
      {932, "\x95\x5C \x95\x5C.xqf", "\x83\x5C.xqf"},
  };
  for (const Case& c : kCases) {
    if (c.codePage != GetACP()) continue;
    Write(c.withBlank, FSample);
    Write(c.trail5C, FSample);
    struct Call { Text arguments; Text expected; };
    const Call kCalls[] = {
        {"GBK \"" + c.withBlank + "\"", FExpected},
        {"GBK " + c.trail5C, FExpected},
        {"GBK \"" + Path(c.trail5C) + "\"", FExpected},
        {"GBK " + c.withBlank, kUsage},
        {"GBK x" + c.trail5C, kMissing + Path("x" + c.trail5C)},
        {"GBK .\\" + c.trail5C + "\\..\\y", kMissing + Path("y")},
    };
    for (const Call& call : kCalls) {
      SCOPED_TRACE(call.arguments);
      const ProgramResult r = RunRaw(call.arguments);
      EXPECT_EQ(r.Output, call.expected);
      EXPECT_EQ(r.ExitCode, 0);
    }
    return;
  }
  GTEST_SKIP() << "needs a double-byte code page, not " << GetACP();
}

}  // namespace
}  // namespace pelorin
