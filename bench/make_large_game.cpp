// Writes a large XQF game for the benchmark, built with the test-support
// builder from a random but repeatable tree of moves, comments and variations.
//
//   make_large_game [--size N[K|M]] [--version 10..18] [--comments PCT]
//                   [--variations PCT] [--line N] [--random N] OUT.xqf
//
// --size        target file size (default 1M); the file ends within one
//               line of play past it
// --comments    share of the body's bytes that are comment text (0..95)
// --variations  chance, per move, that the move announces an alternative
//               line (0..90); alternatives nest inside alternatives
// --line        longest line of play before an alternative begins (default
//               24); lines are 1 to N moves long, the main line included
// --random      start value of the random choices (default 1): the same
//               options and value give the same file, byte for byte
// --legal       a game of legal moves instead (testing/random_game.h), as
//               many moves as reach --size, about --comments percent of
//               its moves with a comment and --variations percent with an
//               alternative line; for files up to a few hundred kilobytes
// --other-mask  with --legal: the body masked with a random text other
//               than the standard one, as most games in circulation are
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/random_game.h"
#include "testing/xqf_builder.h"
#include "xqf/keys.h"

namespace {

using pelorin::Text;
using pelorin::testing::XqfGame;
using pelorin::testing::XqfRecord;

struct Options {
  uint64_t Size = 1 << 20;
  int Version = 18;
  int CommentShare = 0;    // percent of body bytes
  int VariationShare = 0;  // percent chance per move
  uint64_t LineLength = 24;
  uint64_t Random = 1;
  bool Legal = false;
  bool OtherMask = false;
  const char* Out = nullptr;
};

bool ParseNumber(const char* text, uint64_t& value, bool allowSuffix) {
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (end == text) return false;
  uint64_t scale = 1;
  if (allowSuffix && (*end == 'K' || *end == 'k')) scale = 1 << 10, ++end;
  if (allowSuffix && (*end == 'M' || *end == 'm')) scale = 1 << 20, ++end;
  if (*end != '\0') return false;
  value = n * scale;
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.substr(0, 2) != "--") {
      if (options.Out != nullptr) return false;
      options.Out = argv[i];
      continue;
    }
    if (word == "--legal") {
      options.Legal = true;
      continue;
    }
    if (word == "--other-mask") {
      options.OtherMask = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    uint64_t value = 0;
    if (!ParseNumber(argv[++i], value, word == "--size")) return false;
    if (word == "--size") {
      options.Size = value;
    } else if (word == "--version" && value >= 10 && value <= 18) {
      options.Version = static_cast<int>(value);
    } else if (word == "--comments" && value <= 95) {
      options.CommentShare = static_cast<int>(value);
    } else if (word == "--variations" && value <= 90) {
      options.VariationShare = static_cast<int>(value);
    } else if (word == "--line" && value >= 1) {
      options.LineLength = value;
    } else if (word == "--random") {
      options.Random = value;
    } else {
      return false;
    }
  }
  return options.Out != nullptr && options.Size <= INT32_MAX &&
         (options.Legal || !options.OtherMask);
}

// A game of legal moves of about `options.Size` bytes: the main line grows
// until the file reaches the size.
Text LegalGame(const Options& options) {
  Text image;
  for (int32_t moves = 8;; moves += 8) {
    std::mt19937_64 random(options.Random);
    pelorin::testing::RandomGameOptions game;
    game.MainLine = moves;
    game.CommentPercent = options.CommentShare;
    game.VariationPercent = options.VariationShare;
    game.Version = static_cast<uint8_t>(options.Version);
    XqfGame legal = pelorin::testing::RandomLegalGame(random, game);
    if (options.OtherMask) {
      legal.MaskText = pelorin::testing::RandomMaskText(random);
    }
    image = pelorin::testing::BuildXqf(legal);
    if (image.size() >= options.Size || moves > 100000) return image;
  }
}

// GBK text as a game annotation holds it: Chinese characters (lead bytes
// 0xB0..0xF7, trail bytes 0xA1..0xFE), ASCII words, digits, punctuation and
// line breaks (CR LF) inside.
class CommentMaker {
 public:
  explicit CommentMaker(std::mt19937_64& random) : FRandom(random) {}

  Text Make(size_t length) {
    Text text;
    text.reserve(length + 2);
    while (text.size() < length) {
      const uint64_t kind = FRandom() % 16;
      if (kind < 10 && text.size() + 2 <= length) {
        text += static_cast<char>(0xB0 + FRandom() % 0x48);
        text += static_cast<char>(0xA1 + FRandom() % 0x5E);
      } else if (kind < 13) {
        text += "abcdefghijklmnopqrstuvwxyz0123456789"[FRandom() % 36];
      } else if (kind < 14) {
        text += ' ';
      } else if (kind < 15 && text.size() + 2 <= length) {
        text += "\r\n";
      } else {
        text += ",.!?()[]"[FRandom() % 8];
      }
    }
    if (FRandom() % 4 == 0) text += "\r\n";  // a closing line break
    return text;
  }

 private:
  std::mt19937_64& FRandom;
};

constexpr size_t kMaxPending = 16;

class GameWriter {
 public:
  GameWriter(const Options& options, std::FILE* out)
      : FOptions(options), FOut(out), FRandom(options.Random),
        FComments(FRandom) {
    FGame.Version = static_cast<uint8_t>(options.Version);
    FGame.Result = static_cast<uint8_t>(1 + FRandom() % 4);
    // Random mask and OR bytes give every file its own body mask.
    FGame.MaskByte = static_cast<uint8_t>(FRandom());
    for (uint8_t& b : FGame.OrBytes) b = static_cast<uint8_t>(FRandom());
    // GBK: 大文件测试 (large file test), 开局库 (opening book).
    FGame.Texts[0] = "\xB4\xF3\xCE\xC4\xBC\xFE\xB2\xE2\xCA\xD4";
    FGame.Texts[1] = "\xBF\xAA\xBE\xD6\xBF\xE2";
    FGame.Texts[2] = "2026-03-14";
    const Text header = pelorin::testing::BuildXqf(FGame);
    FKeys = pelorin::DeriveXqfKeys(
        reinterpret_cast<const uint8_t*>(header.data()), FGame.Version);
    FWritten = header.size();
    std::fwrite(header.data(), 1, header.size(), FOut);
    // Comment lengths average 60 bytes, more when almost every record must
    // carry one to reach the share.
    const double share = options.CommentShare / 100.0;
    // A commented record takes 8 bytes besides its text in every version.
    FMeanComment = std::max(60.0, 2.0 * share / (1.0 - share) * 8);
  }

  bool Write();

 private:
  void AddRecord(bool hasNext, bool hasSibling);
  void Flush();

  const Options& FOptions;
  std::FILE* FOut;
  std::mt19937_64 FRandom;
  CommentMaker FComments;
  XqfGame FGame;
  pelorin::XqfKeys FKeys;
  uint64_t FWritten = 0;       // file bytes so far, records in FGame included
  uint64_t FBodyWritten = 0;   // body bytes already on disk
  uint64_t FCommentBytes = 0;  // comment text in the body
  double FMeanComment = 60;
};

void GameWriter::AddRecord(bool hasNext, bool hasSibling) {
  XqfRecord r;
  r.Source = static_cast<uint8_t>(FRandom() % 90);
  r.Destination = static_cast<uint8_t>(FRandom() % 90);
  r.HasNext = hasNext;
  r.HasSibling = hasSibling;
  const uint64_t body = FWritten - pelorin::kBodyOffset;
  if (FOptions.CommentShare > 0 &&
      FCommentBytes * 100 < body * static_cast<uint64_t>(FOptions.CommentShare)) {
    const auto length = static_cast<size_t>(
        1 + FRandom() % static_cast<uint64_t>(2 * FMeanComment));
    r.Comment = FComments.Make(length);
    FCommentBytes += r.Comment.size();
  }
  const bool lengthField = FGame.Version == 10 || !r.Comment.empty();
  FWritten += 4 + (lengthField ? 4 : 0) + r.Comment.size();
  FGame.Records.push_back(std::move(r));
  if (FGame.Records.size() >= 65536) Flush();
}

// Encodes the records gathered so far and masks them at their offset in the
// body, as the whole file would be masked.
void GameWriter::Flush() {
  Text body = pelorin::testing::EncodeBody(FGame);
  if (FGame.Version >= 13) {
    for (size_t i = 0; i < body.size(); ++i) {
      body[i] = static_cast<char>(
          body[i] + FKeys.BodyMask[(FBodyWritten + i) % 32]);
    }
  }
  std::fwrite(body.data(), 1, body.size(), FOut);
  FBodyWritten += body.size();
  FGame.Records.clear();
}

// The records in depth-first order: a line runs on until its random length
// is reached, then the alternative announced last begins. A line never ends
// while nothing is pending and the target size is not reached; past it no
// alternative is announced and every pending one is one move long. At most
// kMaxPending alternatives wait at a time, as in a deep but finite analysis.
bool GameWriter::Write() {
  std::vector<int32_t> pending;  // only the count matters to the writer
  const auto chance = static_cast<uint64_t>(FOptions.VariationShare);
  AddRecord(true, false);  // the root
  for (;;) {
    const bool full = FWritten >= FOptions.Size;
    uint64_t lineLeft = full ? 1 : 1 + FRandom() % FOptions.LineLength;
    for (;;) {
      const bool more = !full && FWritten < FOptions.Size;
      const bool sibling = more && pending.size() < kMaxPending &&
                           FRandom() % 100 < chance;
      if (sibling) pending.push_back(0);
      --lineLeft;
      const bool next = more && (lineLeft > 0 || pending.empty());
      AddRecord(next, sibling);
      if (!next) break;
      if (lineLeft == 0) lineLeft = 1 + FRandom() % FOptions.LineLength;
    }
    if (pending.empty()) break;
    pending.pop_back();
  }
  Flush();
  return std::fflush(FOut) == 0 && std::ferror(FOut) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(
        "usage: make_large_game [--size N[K|M]] [--version 10..18]\n"
        "         [--comments 0..95] [--variations 0..90] [--line N]\n"
        "         [--random N] [--legal [--other-mask]] OUT.xqf\n",
        stderr);
    return 2;
  }
  if (options.Legal) {
    if (!pelorin::testing::WriteFileBytes(options.Out, LegalGame(options))) {
      std::perror(options.Out);
      return 1;
    }
    return 0;
  }
  std::FILE* out = std::fopen(options.Out, "wb");
  if (out == nullptr) {
    std::perror(options.Out);
    return 1;
  }
  GameWriter writer(options, out);
  const bool ok = writer.Write();
  if (std::fclose(out) != 0 || !ok) {
    std::perror(options.Out);
    return 1;
  }
  return 0;
}
