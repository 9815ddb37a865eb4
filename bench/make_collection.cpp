// Writes a synthetic collection of XQF games into a folder, for the batch
// benchmark (bench/batch.sh): random legal games of 10 to 120 moves with
// comments in GBK, spread over a few subfolders; three in five masked with
// one of three makers' texts, generated here at run time and written
// nowhere; one in fifty cut short, one in a hundred not a game at all, and
// one in a hundred a short game of a maker of its own, whose moves no file
// teaches.
//
//   make_collection FOLDER [--files N] [--random N]
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "testing/random_game.h"
#include "testing/xqf_builder.h"

int main(int argc, char** argv) {
  using namespace pelorin::testing;
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_collection FOLDER [--files N] [--random N]\n");
    return 2;
  }
  const std::string folder = argv[1];
  int32_t files = 2000;
  uint64_t start = 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0)
      files = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--random") == 0) {
      start = std::strtoull(argv[i + 1], nullptr, 10);
    }
  }
  std::mt19937_64 random(start);
  std::array<std::array<uint8_t, 32>, 3> makers;
  for (auto& text : makers)
    text = RandomMaskText(random);
  for (int32_t n = 0; n < files; ++n) {
    RandomGameOptions options;
    options.MainLine = 10 + static_cast<int32_t>(random() % 111);
    options.VariationPercent = static_cast<int32_t>(random() % 8);
    options.CommentPercent = static_cast<int32_t>(random() % 15);
    if (n % 100 == 50)
      options.MainLine = 6;
    XqfGame game = RandomLegalGame(random, options);
    if (random() % 5 < 3)
      game.MaskText = makers[random() % makers.size()];
    if (n % 100 == 50)
      game.MaskText = RandomMaskText(random);
    pelorin::Text image = BuildXqf(game);
    if (n % 50 == 49)
      TruncateTo(image, 1024 + (image.size() - 1024) / 2);
    if (n % 100 == 99)
      image = pelorin::Text(700, 'x');
    const std::string sub = folder + "/club" + std::to_string(n % 8);
    std::filesystem::create_directories(sub);
    char name[32];
    std::snprintf(name, sizeof name, "/game%05d.xqf", static_cast<int>(n));
    if (!WriteFileBytes(sub + name, image)) {
      std::fprintf(stderr, "cannot write %s%s\n", sub.c_str(), name);
      return 1;
    }
  }
  return 0;
}
