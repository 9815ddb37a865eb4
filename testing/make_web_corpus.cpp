// Writes generated and damaged games of every version into a folder, for
// comparing another build of the converter with the program: random trees
// with random header texts and comments (any byte), cut short, with bytes
// overwritten and with oversized lengths, a few files that are not XQF, and
// legal games masked with a text other than the standard one.
//   make_web_corpus DIR [GAMES_PER_VERSION]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testing/random_game.h"
#include "testing/xqf_builder.h"

namespace {

using pelorin::Text;
using pelorin::testing::XqfGame;
using pelorin::testing::XqfRecord;

// A small deterministic generator (xorshift32), so that every run writes
// the same files.
class Random {
 public:
  uint32_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return FState;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

 private:
  uint32_t FState = 0x2545F491;
};

// Bytes that the writer and the viewers treat specially, mixed with any byte.
Text RandomText(Random& random, size_t maxLength) {
  static const char kSpecial[] = "[]'\"\r\n|\x80\xA1\xB0\xFE\xFF";
  const size_t length = random.Below(static_cast<uint32_t>(maxLength + 1));
  Text text;
  for (size_t i = 0; i < length; ++i) {
    switch (random.Below(4)) {
      case 0:
        text += kSpecial[random.Below(sizeof kSpecial - 1)];
        break;
      case 1:
        text += static_cast<char>(random.Byte());
        break;
      case 2:  // a GBK or BIG5 double-byte character
        text += static_cast<char>(0xA1 + random.Below(0x56));
        text += static_cast<char>(0xA1 + random.Below(0x5E));
        break;
      default:
        text += static_cast<char>('a' + random.Below(26));
    }
  }
  return text;
}

XqfGame RandomGame(Random& random, uint8_t version) {
  XqfGame game;
  game.Version = version;
  game.MaskByte = random.Byte();
  for (uint8_t& b : game.OrBytes) b = random.Byte();
  for (uint8_t& b : game.Seeds) b = random.Byte();
  if (random.OneIn(3)) {
    for (uint8_t& square : game.Squares) {
      square = random.OneIn(8) ? random.Byte()
                               : static_cast<uint8_t>(random.Below(90));
    }
  }
  game.Result = static_cast<uint8_t>(random.Below(6));
  for (Text& text : game.Texts) text = RandomText(random, 20);
  const uint32_t records = 1 + random.Below(random.OneIn(4) ? 400 : 40);
  for (uint32_t i = 0; i < records; ++i) {
    XqfRecord r;
    r.Source = static_cast<uint8_t>(random.Below(random.OneIn(20) ? 256 : 90));
    r.Destination =
        static_cast<uint8_t>(random.Below(random.OneIn(20) ? 256 : 90));
    r.HasNext = i + 1 < records && !random.OneIn(8);
    r.HasSibling = i > 0 && random.OneIn(6);
    if (random.OneIn(4)) r.Comment = RandomText(random, 60);
    r.LengthField = random.OneIn(5);
    if (random.OneIn(30)) r.ExtraFlags = random.Byte();
    game.Records.push_back(r);
  }
  if (random.OneIn(5)) game.TrailingBytes = RandomText(random, 30);
  return game;
}

// Games that each carry one thing that viewers and forums choke on, named
// after it: the page lists a hint for each.
std::vector<std::pair<std::string, XqfGame>> HintGames() {
  const auto withTitle = [](const Text& title) {
    XqfGame game = pelorin::testing::SampleGame();
    game.Texts[0] = title;
    return game;
  };
  const auto withComment = [](const Text& comment) {
    XqfGame game = pelorin::testing::SampleGame();
    game.Records[1].Comment = comment;
    return game;
  };
  XqfGame longLine = pelorin::testing::SampleGame();
  longLine.Records.resize(1);
  // Horses back and forth: 1000 plies on the main line.
  const uint8_t kShuttle[4][2] = {{10, 22}, {19, 27}, {22, 10}, {27, 19}};
  for (int ply = 0; ply < 1000; ++ply) {
    longLine.Records.push_back(pelorin::testing::Move(
        kShuttle[ply % 4][0], kShuttle[ply % 4][1], ply + 1 < 1000, false));
  }
  return {
      {"hint_lone_lead", withComment("\xD6\xD0\xC5")},
      {"hint_undecodable", withTitle("ab\xFF")},
      {"hint_quote", withTitle("Xu's \"best\" game")},
      {"hint_tag_text", withComment("see [DhtmlXQ_title]x[/DhtmlXQ_title]")},
      {"hint_control", withTitle("a\x01" "b")},
      {"hint_long_line", longLine},
      // Valid GBK (GBK trail bytes reach down to 0x80), not valid BIG5.
      {"hint_encoding", withTitle("\xC6\x80\xB0\xA1")},
  };
}

// Games that the page's judgement names: a version 1.0 game damaged in the
// four bytes of its move 47, a game of 138 plies cut off after its eighth,
// a 35-byte text, and two games masked with one text that no reader knows:
// the short one is read only with what the long one teaches.
std::vector<std::pair<std::string, Text>> JudgementGames() {
  std::mt19937_64 legal(47);
  pelorin::testing::RandomGameOptions options;
  options.VariationPercent = 0;
  options.MainLine = 80;
  XqfGame damaged = pelorin::testing::RandomLegalGame(legal, options);
  damaged.Version = 10;
  damaged.Records[47].Source = 200;  // off the board
  damaged.Records[47].Destination = 57;
  damaged.Records[47].ExtraFlags = 0x01;
  damaged.Records[47].Unused = 0x5A;
  options.MainLine = 138;
  options.CommentPercent = 0;
  XqfGame whole = pelorin::testing::RandomLegalGame(legal, options);
  Text cut = pelorin::testing::BuildXqf(whole);
  whole.Records.resize(9);  // the root and eight moves
  pelorin::testing::TruncateTo(cut, pelorin::testing::BuildXqf(whole).size());
  const auto maskText = pelorin::testing::RandomMaskText(legal);
  options.CommentPercent = 5;
  options.MainLine = 150;
  XqfGame taught = pelorin::testing::RandomLegalGame(legal, options);
  taught.MaskText = maskText;
  options.MainLine = 11;
  XqfGame learner = pelorin::testing::RandomLegalGame(legal, options);
  learner.MaskText = maskText;
  // Keys as the long game's: its moves pin every mask byte the short one's
  // records read.
  learner.MaskByte = taught.MaskByte;
  learner.OrBytes = taught.OrBytes;
  learner.Seeds = taught.Seeds;
  return {
      {"judgement_damaged_v10", pelorin::testing::BuildXqf(damaged)},
      {"judgement_cut_off", cut},
      {"judgement_text_35", "Round 12: red won after 41 moves.\r\n"},
      {"judgement_learner", pelorin::testing::BuildXqf(learner)},
      {"judgement_teacher", pelorin::testing::BuildXqf(taught)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: make_web_corpus DIR [GAMES_PER_VERSION]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const int gamesPerVersion = argc == 3 ? std::atoi(argv[2]) : 8;
  Random random;
  int written = 0;
  const auto save = [&](const std::string& name, const Text& image) {
    if (!pelorin::testing::WriteFileBytes(dir + "/" + name + ".xqf", image)) {
      std::perror(name.c_str());
      return;
    }
    ++written;
  };
  for (uint8_t version = 10; version <= 18; ++version) {
    std::string v = "v";
    v += std::to_string(version);
    save(v + "_sample", [&] {
      XqfGame game = pelorin::testing::SampleGame();
      game.Version = version;
      return pelorin::testing::BuildXqf(game);
    }());
    save(v + "_opening",
         pelorin::testing::BuildXqf(
             pelorin::testing::OpeningWithVariation(version)));
    for (int g = 0; g < gamesPerVersion; ++g) {
      const std::string name = v + "_game" + std::to_string(g);
      XqfGame game = RandomGame(random, version);
      const Text image = pelorin::testing::BuildXqf(game);
      save(name, image);
      Text cut = image;
      pelorin::testing::TruncateTo(cut, random.Below(
                                            static_cast<uint32_t>(image.size())));
      save(name + "_cut", cut);
      Text overwritten = image;
      for (int i = 0; i < 4; ++i) {
        pelorin::testing::SetByte(
            overwritten, random.Below(static_cast<uint32_t>(image.size())),
            random.Byte());
      }
      save(name + "_bytes", overwritten);
      const size_t last = game.Records.size() - 1;
      game.Records[last].StoredLength = static_cast<int32_t>(random.Next());
      game.StoredLengths[random.Below(8)] = random.Byte();
      save(name + "_lengths", pelorin::testing::BuildXqf(game));
    }
    Text headerOnly = pelorin::testing::BuildXqf(
        pelorin::testing::OpeningWithVariation(version));
    pelorin::testing::TruncateTo(headerOnly, 1024);
    save(v + "_header_only", headerOnly);
  }
  const Text sample = pelorin::testing::BuildXqf(pelorin::testing::SampleGame());
  const struct {
    const char* name;
    Text image;
  } kOthers[] = {
      {"empty", Text()},
      {"one_byte", Text("X")},
      {"text_file", Text("[DhtmlXQ]\r\nnot a game\r\n")},
      {"version_9", [&] { Text t = sample; t[2] = 9; return t; }()},
      {"version_19", [&] { Text t = sample; t[2] = 19; return t; }()},
      {"bad_magic", [&] { Text t = sample; t[1] = 'X'; return t; }()},
      {"header_cut", sample.substr(0, 600)},
  };
  for (const auto& other : kOthers) save(other.name, other.image);
  for (const auto& [name, game] : HintGames()) {
    save(name, pelorin::testing::BuildXqf(game));
  }
  // Legal games masked with a text other than the standard one: one long
  // enough to learn its mask from, in each encoding, and one too short.
  std::mt19937_64 legal(18);
  for (const auto& [name, moves, codePage] :
       {std::tuple{"mask_recovered", 60, 936},
        std::tuple{"mask_recovered_big5", 60, 950},
        std::tuple{"mask_unrecovered", 6, 936}}) {
    pelorin::testing::RandomGameOptions options;
    options.MainLine = moves;
    options.CommentCodePage = codePage;
    XqfGame game = pelorin::testing::RandomLegalGame(legal, options);
    game.MaskText = pelorin::testing::RandomMaskText(legal);
    save(name, pelorin::testing::BuildXqf(game));
  }
  for (const auto& [name, image] : JudgementGames()) save(name, image);
  std::printf("%d files in %s\n", written, dir.c_str());
  return written > 0 ? 0 : 1;
}
