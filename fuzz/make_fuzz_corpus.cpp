// Writes the starting corpus of the fuzzer into a folder: games of every
// version, intact, cut short and with oversized comment and text lengths,
// and random legal games masked with the standard text and with others.
//   make_fuzz_corpus DIR
#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "testing/random_game.h"
#include "testing/xqf_builder.h"

namespace {

using pelorin::Text;
using pelorin::testing::XqfGame;
using pelorin::testing::XqfRecord;

// One game with a variation, a sub-variation and comments everywhere.
XqfGame Tree(uint8_t version) {
  XqfGame game = pelorin::testing::SampleGame();
  game.Version = version;
  XqfRecord alternative;
  alternative.Source = 12;
  alternative.Destination = 42;
  alternative.HasSibling = true;
  alternative.HasNext = true;
  alternative.Comment = "\xB0\xA1\r\n|\r\n";
  game.Records.insert(game.Records.begin() + 1, alternative);
  return game;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_fuzz_corpus DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  int written = 0;
  const auto save = [&](const std::string& name, char codePage,
                        const Text& image) {
    if (!pelorin::testing::WriteFileBytes(dir + "/" + name, codePage + image)) {
      std::perror(name.c_str());
      return;
    }
    ++written;
  };
  for (uint8_t version = 10; version <= 18; ++version) {
    const std::string v = std::to_string(version);
    XqfGame game = Tree(version);
    const Text image = pelorin::testing::BuildXqf(game);
    save("v" + v, '\0', image);
    save("v" + v + "_big5", '\1', image);
    Text cut = image;
    pelorin::testing::TruncateTo(cut, image.size() - 5);
    save("v" + v + "_cut", '\0', cut);
    game.Records[2].StoredLength = 0x7FFFFFF0;
    game.Records[3].StoredLength = -1;
    game.StoredLengths = {255, 200, 255, 16, 15, 0, 128, 64};
    save("v" + v + "_lengths", '\0', pelorin::testing::BuildXqf(game));
  }
  // Legal games of a few lengths, in both encodings, as the standard text
  // and another text mask them.
  std::mt19937_64 random(1);
  for (const int32_t moves : {12, 20, 40, 80}) {
    for (const char codePage : {'\0', '\1'}) {
      pelorin::testing::RandomGameOptions options;
      options.MainLine = moves;
      options.CommentCodePage = codePage == '\0' ? 936 : 950;
      options.Version = static_cast<uint8_t>(13 + moves % 6);
      XqfGame game = pelorin::testing::RandomLegalGame(random, options);
      const std::string name = "legal" + std::to_string(moves) +
                               (codePage == '\0' ? "" : "_big5");
      save(name, codePage, pelorin::testing::BuildXqf(game));
      game.MaskText = pelorin::testing::RandomMaskText(random);
      save(name + "_other", codePage, pelorin::testing::BuildXqf(game));
    }
  }
  // Pairs for the mask fuzzer's pooled reading: a long game and a short one
  // masked with one text, the long one first and its length in front.
  for (const char codePage : {'\0', '\1'}) {
    const std::array<uint8_t, 32> text =
        pelorin::testing::RandomMaskText(random);
    pelorin::testing::RandomGameOptions options;
    options.CommentCodePage = codePage == '\0' ? 936 : 950;
    options.MainLine = 60;
    XqfGame longGame = pelorin::testing::RandomLegalGame(random, options);
    options.MainLine = 4;
    XqfGame shortGame = pelorin::testing::RandomLegalGame(random, options);
    longGame.MaskText = text;
    shortGame.MaskText = text;
    const Text first = pelorin::testing::BuildXqf(longGame);
    if (first.size() > 0xFFFF) continue;
    Text pair = "\x01";
    pair += static_cast<char>(first.size() & 0xFF);
    pair += static_cast<char>(first.size() >> 8);
    pair += first + pelorin::testing::BuildXqf(shortGame);
    save(std::string("pooled") + (codePage == '\0' ? "" : "_big5"), codePage,
         pair);
    // Two longer games of the text: the comments of both may settle text
    // bytes that their moves leave open.
    options.MainLine = 30;
    XqfGame second = pelorin::testing::RandomLegalGame(random, options);
    second.MaskText = text;
    Text both = "\x01";
    both += static_cast<char>(first.size() & 0xFF);
    both += static_cast<char>(first.size() >> 8);
    both += first + pelorin::testing::BuildXqf(second);
    save(std::string("pooled_long") + (codePage == '\0' ? "" : "_big5"),
         codePage, both);
  }
  std::printf("%d files in %s\n", written, dir.c_str());
  return written > 0 ? 0 : 1;
}
