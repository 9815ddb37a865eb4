// Reports the files whose moves the comments chose between contending
// readings (readings of the moves that differ in a move and that the records
// cannot tell apart): synthetic games, each masked with its own random text
// and converted alone. A file counts when it is read with a learned mask
// that the comments chose; it is wrong when that mask misreads a record
// before where the game stops under its own.
//
//   contention_report [--games N] [--from G] [--random N] [--keep DIR]
//                     [--list 1]
//   contention_report --file PATH
//
//
// Game g is made from its own random start (NthFile), so that one game is
// made again alone with --from g --games 1. --keep: writes each wrong file,
// and the same file read with its own mask, to DIR as
// wrong-RANDOM-GAME.xqf and wrong-RANDOM-GAME.right.xqf. --list 1: prints
// each game whose moves the comments chose. --file: reads PATH, a file kept
// by --keep, in GBK and in Big5, and says how each reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "app/conversion.h"
#include "testing/collection.h"
#include "testing/output_capture.h"
#include "testing/random_game.h"
#include "testing/xqf_builder.h"
#include "xqf/header.h"

namespace {

using namespace pelorin;
using namespace pelorin::testing;

// A game of 12 to 41 plies with few variations and comments of every
// density, of a version that masks its body.
CollectionFile ShortCommentedGame(std::mt19937_64& random,
                                  const MaskText& text) {
  RandomGameOptions o;
  o.MainLine = 12 + static_cast<int32_t>(random() % 30);
  o.VariationPercent = static_cast<int32_t>(random() % 8);
  o.CommentPercent = 5 + static_cast<int32_t>(random() % 60);
  o.CommentCodePage = random() % 2 == 0 ? 936 : 950;
  o.Version = static_cast<uint8_t>(13 + random() % 6);
  XqfGame game = RandomLegalGame(random, o);
  game.MaskText = text;
  CollectionFile f;
  f.Code = o.CommentCodePage;
  f.Image = BuildXqf(game);
  f.Right = WithStandardMask(f.Image, text);
  return f;
}

// The g-th file of the run from `start`: half short commented games, a
// quarter long games, an eighth each middle games and damaged games.
CollectionFile NthFile(uint64_t start, int64_t g) {
  std::mt19937_64 random(start << 32 ^ static_cast<uint64_t>(g));
  const MaskText text = RandomMaskText(random);
  switch (g % 8) {
    case 1:
    case 5:
      return MakeFile(random, Shape::LongGame, text);
    case 3:
      return MakeFile(random, Shape::MiddleGame, text);
    case 7:
      return MakeFile(random, Shape::Damaged, text);
    default:
      return ShortCommentedGame(random, text);
  }
}

Text ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Text(std::istreambuf_iterator<char>(in), {});
}

// `f` read alone with `code`, when it is read with a learned mask: the
// record, nothing else.
std::optional<GameRecord> ReadLearned(const CollectionFile& f,
                                      CodePage code) {
  OutputCapture capture;
  TMemoryStream stream = ToStream(f.Image);
  std::optional<GameRecord> record = DecodeXqfHeader(stream, code, nullptr);
  (void)capture.Finish();
  if (!record || record->Reading != MaskReading::Recovered)
    return std::nullopt;
  return record;
}

// How the kept file at `path` (the same file read with its own mask beside
// it) reads in either code page.
void CheckKept(const std::string& path) {
  CollectionFile f;
  f.Image = ReadWhole(path);
  f.Right = ReadWhole(path.substr(0, path.size() - 4) + ".right.xqf");
  for (const CodePage code : {CodePage{936}, CodePage{950}}) {
    const std::optional<GameRecord> record = ReadLearned(f, code);
    std::printf("%s code page %d: %s%s\n", path.c_str(), code,
                record ? "read with a learned mask" : "not read",
                record && MisreadsBeforeStop(f, record->Keys.BodyMask,
                                             record->Squares)
                    ? ", misread"
                    : "");
  }
}

struct Counts {
  int64_t Games = 0;
  int64_t Learned = 0;  // read alone with a learned mask
  int64_t Chosen = 0;   // of those, with moves the comments chose
  int64_t Wrong = 0;    // of those, misreading a record
};

void Print(const char* what, const Counts& n) {
  std::printf(
      "%s games %lld, read with a learned mask %lld, moves chosen by the "
      "comments %lld, wrong %lld\n",
      what, static_cast<long long>(n.Games), static_cast<long long>(n.Learned),
      static_cast<long long>(n.Chosen), static_cast<long long>(n.Wrong));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t games = 10000;
  int64_t from = 0;
  uint64_t start = 1;
  const char* keep = nullptr;
  bool list = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--games") == 0)
      games = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--from") == 0)
      from = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--random") == 0)
      start = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--file") == 0) {
      CheckKept(argv[i + 1]);
      return 0;
    }
    if (std::strcmp(argv[i], "--list") == 0)
      list = std::atoi(argv[i + 1]) != 0;
    if (std::strcmp(argv[i], "--keep") == 0)
      keep = argv[i + 1];
  }
  Counts n;
  for (int64_t g = from; g < from + games; ++g) {
    if (n.Games > 0 && n.Games % 10000 == 0)
      Print("so far:", n);
    const CollectionFile f = NthFile(start, g);
    ++n.Games;
    const std::optional<GameRecord> record = ReadLearned(f, f.Code);
    if (!record)
      continue;
    ++n.Learned;
    if (!record->MovesChosen)
      continue;
    ++n.Chosen;
    if (list)
      std::printf("chosen: game %lld\n", static_cast<long long>(g));
    if (MisreadsBeforeStop(f, record->Keys.BodyMask, record->Squares)) {
      ++n.Wrong;
      std::printf("wrong: game %lld\n", static_cast<long long>(g));
      if (keep != nullptr) {
        const std::string name = std::string(keep) + "/wrong-" +
                                 std::to_string(start) + "-" +
                                 std::to_string(g);
        WriteFileBytes(name + ".xqf", f.Image);
        WriteFileBytes(name + ".right.xqf", f.Right);
      }
    }
  }
  Print("all:", n);
  return 0;
}
