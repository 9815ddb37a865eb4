// Reports how well the body mask is recovered from random legal games
// masked with random texts, and that games masked with the standard text
// (intact or damaged) keep the standard reading.
//
//   mask_report [--games N] [--random N] [--moves N]
//
// For each main-line length: games recovered (their document equal to the
// one the standard text gives), wrong (recovered, another document),
// refused, and the time of the header decoding that makes the choice
// (median and worst); then the verdicts on standard-masked games.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/conversion.h"
#include "platform/std_out.h"
#include "testing/document_diff.h"
#include "testing/output_capture.h"
#include "testing/random_game.h"
#include "testing/xqf_builder.h"
#include "xqf/header.h"
#include "xqf/keys.h"

namespace {

using namespace pelorin;
using namespace pelorin::testing;

// One conversion's outcome: the document text the converter wrote to standard output and the mask
// reading it reported.
struct Converted {
  Text Document;
  MaskReading Reading;
};

Converted Convert(const Text& image, CodePage codePage) {
  // The capture is made before ConvertBytes so that all of its output lands in the capture and not
  // in the report; Finish hands those bytes back.
  OutputCapture capture;
  const MaskReading reading = ConvertBytes(image, codePage).Reading;
  return {capture.Finish(), reading};
}

// The microseconds the header decoding (and so the choice of mask) takes.
double DecodeMicros(const Text& image, CodePage codePage) {
  OutputCapture capture;
  // The stream is built before the clock starts, so only DecodeXqfHeader is timed. The capture
  // keeps any output from the decoder out of the report.
  TMemoryStream file = ToStream(image);
  const auto start = std::chrono::steady_clock::now();
  (void)DecodeXqfHeader(file, codePage);
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(stop - start).count();
}


// Taken by value so that sorting leaves the caller's vector in order. An empty vector gives 0, and
// for an even count the upper middle is taken: of 4 values, index 2.
double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Lengths above 1000 stand for games of (length - 1000) moves with long
// comments on most moves, files of 10 to 100 kilobytes.
RandomGameOptions OptionsFor(int32_t length, std::mt19937_64& random) {
  RandomGameOptions o;
  // For example, 1300 gives a main line of 300 moves with comments on 60 to 99 % of them, each up
  // to 40 long.
  o.MainLine = length > 1000 ? length - 1000 : length;
  o.VariationPercent = static_cast<int32_t>(random() % 8);
  o.CommentPercent = static_cast<int32_t>(random() % 15);
  // The comment code page is 936 or 950 with even odds, and versions run 13 to 18.
  o.CommentCodePage = random() % 2 == 0 ? 936 : 950;
  o.Version = static_cast<uint8_t>(13 + random() % 6);
  if (length > 1000) {
    o.CommentPercent = 60 + static_cast<int32_t>(random() % 40);
    o.LongestComment = 40;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  // Without flags: 200 games for each length, every length, seed 1.
  int32_t games = 200;
  int32_t only = 0;  // one length alone
  uint64_t start = 1;
  // Flags are read as name and value pairs, so a last flag with no value is ignored. A value atoi
  // cannot read gives 0, which for --moves means every length.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--games") == 0)
      games = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--random") == 0) {
      start = std::strtoull(argv[i + 1], nullptr, 10);
    }
    if (std::strcmp(argv[i], "--moves") == 0)
      only = std::atoi(argv[i + 1]);
  }
  // One generator feeds every game in order, so the same flags give the same report. With --moves,
  // skipped lengths draw nothing, so the games differ from those of a full run.
  std::mt19937_64 random(start);
  const int32_t kLengths[] = {1,  4,  8,   12,  14,  16,  18,   20,   24,  32,
                              48, 64, 100, 150, 200, 300, 1100, 1300, 2000};
  std::printf("%6s %6s %9s %6s %7s %9s %9s %9s %9s\n", "moves", "games",
              "recovered", "wrong", "refused", "cmt diff", "KB med", "us med",
              "us max");
  int64_t specGames = 0, specChanged = 0, damagedGames = 0, damagedMended = 0;
  std::vector<double> allMicros;
  for (const int32_t length : kLengths) {
    if (only != 0 && length != only)
      continue;
    int32_t recovered = 0, wrong = 0, refused = 0;
    int64_t commentBytes = 0, commentDiffering = 0;
    std::vector<double> micros, sizes;
    for (int32_t g = 0; g < games; ++g) {
      const RandomGameOptions options = OptionsFor(length, random);
      XqfGame game = RandomLegalGame(random, options);
      const CodePage codePage = options.CommentCodePage;
      // Built with the standard mask text; its conversion is the reference document that every
      // random-mask reading of the game is compared with.
      const Text standard = BuildXqf(game);
      const Converted truth = Convert(standard, codePage);
      ++specGames;
      // A game masked with the standard text should read as Standard; any other reading counts as
      // a change.
      if (truth.Reading != MaskReading::Standard)
        ++specChanged;
      // The same game masked with the standard text, damaged: a byte of the
      // body changed, or the file cut short.
      for (int d = 0; d < 2 && standard.size() > 1024; ++d) {
        // Only files over 1024 bytes are damaged, and their first 1024 bytes are left alone. With
        // 3000 bytes the body is 1976, so the cut keeps 1024 to 2999 bytes.
        Text damaged = standard;
        const size_t body = damaged.size() - 1024;
        if (d == 0) {
          damaged[1024 + random() % body] = static_cast<char>(random());
        } else {
          damaged.resize(1024 + random() % body);
        }
        ++damagedGames;
        // A damaged standard file counts as mended when the converter reads a recovered mask into
        // it rather than refusing it or keeping the standard reading.
        if (Convert(damaged, codePage).Reading == MaskReading::Recovered) {
          ++damagedMended;
          // With MASK_REPORT_SHOW set, each mended file and its undamaged source go to /tmp,
          // numbered by the running mended count.
          if (std::getenv("MASK_REPORT_SHOW") != nullptr) {
            const std::string path =
                "/tmp/mended_" + std::to_string(damagedMended) + ".xqf";
            WriteFileBytes(path, damaged);
            WriteFileBytes(path + ".orig", standard);
            std::printf("  mended: %s (%s, %d moves)\n", path.c_str(),
                        d == 0 ? "byte changed" : "cut", length);
          }
        }
      }
      // The same records under a random mask text, so a correct recovery must yield truth's
      // document.
      game.MaskText = RandomMaskText(random);
      const Text masked = BuildXqf(game);
      if (std::getenv("PELORIN_MASK_DEBUG") != nullptr) {
        // Under PELORIN_MASK_DEBUG, each of the 32 bytes is the key byte j % 4 ANDed with mask
        // text byte j. They are written as 64 hex characters, and the 65th byte takes the last
        // terminator. The result is published in PELORIN_TRUE_MASK for this one conversion and
        // removed afterwards.
        const XqfKeys keys = DeriveXqfKeys(
            reinterpret_cast<const uint8_t*>(masked.data()), game.Version);
        static char hex[65];
        for (size_t j = 0; j < 32; ++j) {
          std::snprintf(hex + 2 * j, 3, "%02x",
                        keys.KeyBytes[j % 4] & (*game.MaskText)[j]);
        }
        setenv("PELORIN_TRUE_MASK", hex, 1);
        std::fprintf(stderr, "masked game of %d moves:\n", length);
      }
      const Converted read = Convert(masked, codePage);
      if (std::getenv("PELORIN_MASK_DEBUG") != nullptr) {
        std::fprintf(stderr, "end of masked game\n");
        unsetenv("PELORIN_TRUE_MASK");
      }
      // A recovered reading whose moves differ from truth counts as wrong. One with the same moves
      // counts as recovered and adds its comment byte counts. Any other reading counts as refused.
      if (read.Reading == MaskReading::Recovered) {
        const DocumentDifference d = CompareDocuments(read.Document, truth.Document);
        if (d.Moves) {
          ++wrong;
          if (std::getenv("MASK_REPORT_SHOW") != nullptr) {
            WriteFileBytes("/tmp/wrong_" + std::to_string(length) + ".xqf",
                           masked);
            WriteFileBytes("/tmp/wrong_" + std::to_string(length) + ".std.xqf",
                           standard);
          }
        } else {
          ++recovered;
          commentBytes += d.CommentTotal;
          commentDiffering += d.CommentBytes;
        }
      } else {
        ++refused;
        if (std::getenv("PELORIN_MASK_DEBUG") != nullptr) {
          std::fprintf(stderr, "^ refused masked game of %d moves\n", length);
        }
      }
      // Timed on a separate header decoding of the same masked image, after the full conversion.
      micros.push_back(DecodeMicros(masked, codePage));
      if (std::getenv("MASK_REPORT_SHOW") != nullptr &&
          micros.back() >= *std::max_element(micros.begin(), micros.end())) {
        WriteFileBytes("/tmp/slowest_" + std::to_string(length) + ".xqf",
                       masked);
      }
      // Sizes in KiB, so that the median column reads in kilobytes.
      sizes.push_back(static_cast<double>(masked.size()) / 1024);
    }
    allMicros.insert(allMicros.end(), micros.begin(), micros.end());
    // Comment diff is the share of differing comment bytes over all comment bytes of the recovered
    // games, and 0 when no comment bytes were counted.
    std::printf("%6d %6d %8.1f%% %6d %7d %8.2f%% %9.1f %9.0f %9.0f\n", length,
                games, 100.0 * recovered / games, wrong, refused,
                commentBytes == 0
                    ? 0.0
                    : 100.0 * static_cast<double>(commentDiffering) /
                          static_cast<double>(commentBytes),
                Median(sizes), Median(micros),
                *std::max_element(micros.begin(), micros.end()));
    // Flushed so each row shows while the later lengths run.
    std::fflush(stdout);
  }
  // Games of arbitrary squares and flags, as the test builder writes them,
  // masked with the standard text: the standard mask does not fit them
  // either, and no other may be read into them.
  int64_t arbitraryGames = 0, arbitraryChanged = 0;
  // Twenty times as many games as each length. Their squares are drawn from 0..89 with no regard
  // for legality, under random mask, OR and seed bytes.
  for (int32_t g = 0; g < 20 * games; ++g) {
    XqfGame game;
    game.Version = static_cast<uint8_t>(13 + random() % 6);
    game.MaskByte = static_cast<uint8_t>(random());
    for (size_t i = 0; i < 4; ++i) {
      game.OrBytes[i] = static_cast<uint8_t>(random());
      game.Seeds[i] = static_cast<uint8_t>(random());
    }
    // Between 2 and 61 records per game.
    const int32_t records = 2 + static_cast<int32_t>(random() % 60);
    for (int32_t r = 0; r < records; ++r) {
      // The third argument is true for every record but the last, and the fourth for about one
      // record in ten.
      XqfRecord record = pelorin::testing::Move(static_cast<uint8_t>(random() % 90),
                              static_cast<uint8_t>(random() % 90),
                              r + 1 < records, random() % 10 == 0);
      // About one record in eight gets the same fixed two-byte comment.
      if (random() % 8 == 0)
        record.Comment = "\xBA\xC3";
      game.Records.push_back(record);
    }
    // The first record never has HasSibling set, whatever was drawn for it.
    game.Records[0].HasSibling = false;
    ++arbitraryGames;
    // Always converted as code page 936. Only a recovered reading counts, since no other mask
    // should be read into these files.
    if (Convert(BuildXqf(game), 936).Reading == MaskReading::Recovered) {
      ++arbitraryChanged;
    }
  }
  std::printf("standard-masked games: %lld, reading changed: %lld\n",
              static_cast<long long>(specGames),
              static_cast<long long>(specChanged));
  std::printf(
      "standard-masked games of arbitrary moves: %lld, recovered: %lld\n",
      static_cast<long long>(arbitraryGames),
      static_cast<long long>(arbitraryChanged));
  std::printf("damaged standard-masked games: %lld, mended: %lld\n",
              static_cast<long long>(damagedGames),
              static_cast<long long>(damagedMended));
  // Covers every timed game of every length that ran, long-comment lengths included.
  std::printf("choice time over all games: median %.0f us, worst %.0f us\n",
              Median(allMicros),
              *std::max_element(allMicros.begin(), allMicros.end()));
  return 0;
}
