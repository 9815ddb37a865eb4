// Reports how the body mask is read in collections as makers put them out
// (testing/collection.h), by the shape of the file: each file alone, and the
// files given together as the batch command gives them (all converted once,
// the pool learning from every file whose mask was learned, then the files
// not read converted again with the full pool).
//
//   collection_report [--files N] [--small N] [--random N] [--weights W,..]
//                     [--write-wrong 1] [--slowest N]
//
// --files: the files of the collection's maker (and 1 % more each of
// another maker's and of standard-masked files); --small: collections of one
// short game or puzzle and 5 longer games of one text (and, with each set's
// pool, a short file of another text that must not be read with it);
// --weights: the shares of the shapes, in the order of
// testing/collection.h's Shape;
// --write-wrong 1: each file read with a wrong move goes to /tmp, as made
// and as its own mask reads it (wrong-R<random>-<index>-<alone|together>
// .xqf and .right.xqf), with its code page in the name, to be traced;
// --slowest N: the N files that took the most CPU alone are listed and go
// to /tmp as made (slow-R<random>-<index>-<big5|gbk>.xqf), to be profiled.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <time.h>
#include <utility>
#include <vector>

#include "app/conversion.h"
#include "testing/collection.h"
#include "testing/document_diff.h"
#include "testing/output_capture.h"
#include "testing/random_game.h"
#include "testing/xqf_builder.h"
#include "xqf/header.h"
#include "xqf/keys.h"
#include "xqf/mask_pool.h"

namespace {

using namespace pelorin;
using namespace pelorin::testing;

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_nsec) / 1e6;
}

struct Converted {
  Judgement J;
  Text Document;
  double Ms = 0;
  // Read with a learned mask that reads a record before the game stops, or
  // the one it stops at, otherwise than the file's own mask.
  bool Misread = false;
};

// Sets `c.Misread` for `file` converted with `pool`.
void CheckMisread(Converted& c, const CollectionFile& file,
                  const MaskPool* pool) {
  if (file.Maker < 0 || (c.J.Reading != MaskReading::Recovered &&
                         c.J.Reading != MaskReading::Learned)) {
    return;
  }
  OutputCapture capture;
  TMemoryStream stream = ToStream(file.Image);
  const std::optional<GameRecord> record =
      DecodeXqfHeader(stream, file.Code, pool);
  if (record)
    c.Misread = MisreadsBeforeStop(file, record->Keys.BodyMask, record->Squares);
}

Converted Convert(const Text& image, CodePage codePage, const MaskPool* pool) {
  OutputCapture capture;
  Converted c;
  const double start = CpuMs();
  c.J = ConvertBytes(image, codePage, pool);
  c.Ms = CpuMs() - start;
  c.Document = capture.Finish();
  return c;
}


enum Row {
  kShort,
  kMiddle,
  kLong,
  kBook,
  kPuzzle,
  kWeb,
  kOverwritten,
  kCut,
  kOther,
  kStandard,
  kStandardDamaged,
  kRows
};
constexpr const char* kRowNames[kRows] = {
    "games 0-11",  "games 12-23", "games 24+",   "books",
    "puzzles",     "web text",    "dmg 4 bytes", "dmg cut",
    "other maker", "standard",    "std damaged"};

Row RowOf(const CollectionFile& file) {
  if (file.Maker < 0) {
    return file.Kind == Shape::Damaged ? kStandardDamaged : kStandard;
  }
  if (file.Maker == 1)
    return kOther;
  switch (file.Kind) {
    case Shape::Book:
      return kBook;
    case Shape::Puzzle:
      return kPuzzle;
    case Shape::WebText:
      return kWeb;
    case Shape::Damaged:
      return file.Cut ? kCut : kOverwritten;
    default:
      return file.Plies < 12 ? kShort : file.Plies < 24 ? kMiddle : kLong;
  }
}

bool Learned(MaskReading r) {
  return r == MaskReading::Recovered || r == MaskReading::Learned;
}

// Whether `read` has its moves wrong against `truth`, the document its own
// mask gives: other moves while the judgement says they were read, or a
// record misread before the game stops.
bool ReadsWrong(const Converted& read, const Converted& truth) {
  if (read.Document == truth.Document && !read.Misread)
    return false;
  const DocumentDifference d = CompareDocuments(read.Document, truth.Document);
  return (d.Moves || read.Misread) && (read.J.MovesRead() || read.Misread);
}

struct Tally {
  int64_t Files = 0, Recovered = 0, AsMade = 0, Unread = 0, CommentOnly = 0,
          WrongMoves = 0, Changed = 0;
  int64_t CommentWrong = 0, CommentTotal = 0;

  // Counts `read` against `truth`, the document its own mask gives.
  void Add(const Converted& read, const Converted& truth, bool standard) {
    ++Files;
    Recovered += Learned(read.J.Reading);
    const bool same = read.Document == truth.Document;
    AsMade += same;
    Unread += read.J.Reading == MaskReading::Unrecovered;
    if (standard)
      Changed += !same || Learned(read.J.Reading);
    const bool unread = read.J.Reading == MaskReading::Unrecovered;
    if (same && unread)
      return;
    const DocumentDifference d = CompareDocuments(read.Document, truth.Document);
    if (d.Moves || read.Misread) {
      WrongMoves += read.J.MovesRead() || read.Misread;
    } else if (!unread) {
      CommentOnly += !same;
      CommentWrong += d.CommentBytes;
      CommentTotal += d.CommentTotal;
    }
  }
};

double Percent(int64_t part, int64_t whole) {
  return whole == 0
             ? 0.0
             : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void PrintTallies(const char* title, const std::array<Tally, kRows>& rows) {
  std::printf("\n%s\n", title);
  std::printf("%-12s %6s %8s %8s %6s %7s %6s %9s %7s\n", "shape", "files",
              "recov", "as made", "unread", "cmt dif", "wrong", "cmt wrong",
              "changed");
  for (int r = 0; r < kRows; ++r) {
    const Tally& t = rows[static_cast<size_t>(r)];
    if (t.Files == 0)
      continue;
    const bool standard = r == kStandard || r == kStandardDamaged;
    std::printf("%-12s %6lld %7.2f%% %7.2f%% %6lld %7lld %6lld %8.4f%% ",
                kRowNames[r], static_cast<long long>(t.Files),
                Percent(t.Recovered, t.Files), Percent(t.AsMade, t.Files),
                static_cast<long long>(t.Unread),
                static_cast<long long>(t.CommentOnly),
                static_cast<long long>(t.WrongMoves),
                Percent(t.CommentWrong, t.CommentTotal));
    if (standard) {
      std::printf("%7lld\n", static_cast<long long>(t.Changed));
    } else {
      std::printf("%7s\n", "-");
    }
  }
}

double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PrintTimes(const std::vector<CollectionFile>& files,
                const std::vector<Converted>& alone) {
  constexpr size_t kBounds[] = {4, 16, 64, 256, SIZE_MAX};
  constexpr const char* kNames[] = {"0-4 KB", "4-16 KB", "16-64 KB",
                                    "64-256 KB", "over 256 KB"};
  std::printf("\nCPU per file alone\n%-12s %6s %9s %9s\n", "size", "files",
              "median ms", "worst ms");
  for (size_t b = 0; b < 5; ++b) {
    std::vector<double> ms;
    for (size_t i = 0; i < files.size(); ++i) {
      const size_t kb = files[i].Image.size() / 1024;
      if (kb < kBounds[b] && (b == 0 || kb >= kBounds[b - 1])) {
        ms.push_back(alone[i].Ms);
      }
    }
    if (ms.empty())
      continue;
    std::printf("%-12s %6zu %9.3f %9.3f\n", kNames[b], ms.size(), Median(ms),
                *std::max_element(ms.begin(), ms.end()));
  }
}

struct Passes {
  double FirstMs = 0, SecondMs = 0;
  int64_t Again = 0;  // files converted a second time
};

// Converts `files` as the batch command does: each once, what it teaches
// going into the pool, then again those whose moves or comment bytes the
// pool may settle.
Passes ConvertTogether(const std::vector<CollectionFile>& files,
                       std::vector<Converted>& read, MaskPool& pool) {
  Passes passes;
  read.assign(files.size(), {});
  // The times are of the conversions (and the pool's learning) alone.
  for (size_t i = 0; i < files.size(); ++i) {
    read[i] = Convert(files[i].Image, files[i].Code, &pool);
    const double start = CpuMs();
    if (read[i].J.Evidence)
      pool.Learn(*read[i].J.Evidence);
    passes.FirstMs += read[i].Ms + (CpuMs() - start);
    CheckMisread(read[i], files[i], &pool);
    read[i].J.Evidence.reset();  // as the batch command lets it go
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (read[i].J.Reading == MaskReading::Unrecovered ||
        read[i].J.CommentsGuessed) {
      read[i] = Convert(files[i].Image, files[i].Code, &pool);
      passes.SecondMs += read[i].Ms;
      CheckMisread(read[i], files[i], &pool);
      ++passes.Again;
    }
  }
  return passes;
}

// How many texts `pool` holds, how many bytes each leaves open and how
// many bits of the text it knows (log2 95 for a byte pinned).
void PrintPool(const MaskPool& pool) {
  const std::vector<TextSets> texts = pool.Texts();
  std::printf("texts learned: %zu; bytes left open, bits known:", texts.size());
  for (size_t t = 0; t < texts.size() && t < 20; ++t) {
    int32_t open = 0;
    double bits = 0;
    for (const Candidates& byte : texts[t]) {
      open += byte.Count() > 1;
      bits += std::log2(95.0 / byte.Count());
    }
    std::printf(" %d %.0f,", open, bits);
  }
  std::printf("%s\n", texts.size() > 20 ? " ..." : "");
  std::printf("comment bytes held to settle text bytes: %lld\n",
              static_cast<long long>(pool.HeldBytes()));
}

void ShapeFigures(const std::vector<CollectionFile>& files) {
  std::printf("%-12s %6s %8s %8s %8s\n", "shape", "files", "KB med", "KB max",
              "plies md");
  for (int r = 0; r < kRows; ++r) {
    std::vector<double> kb, plies;
    for (const CollectionFile& f : files) {
      if (RowOf(f) != r)
        continue;
      kb.push_back(static_cast<double>(f.Image.size()) / 1024);
      plies.push_back(f.Plies);
    }
    if (kb.empty())
      continue;
    std::printf("%-12s %6zu %8.1f %8.1f %8.0f\n", kRowNames[r], kb.size(),
                Median(kb), *std::max_element(kb.begin(), kb.end()),
                Median(plies));
  }
}

// Where --write-wrong writes: empty for nowhere.
std::string gWrongPrefix;

// Writes each of `files` that `read` has with a wrong move, as made and as
// its own mask reads it, when --write-wrong asked for it.
void WriteWrong(const std::vector<CollectionFile>& files,
                const std::vector<Converted>& read,
                const std::vector<Converted>& truth, const char* how) {
  if (gWrongPrefix.empty())
    return;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!ReadsWrong(read[i], truth[i]))
      continue;
    const std::string path = gWrongPrefix + std::to_string(i) + "-" + how +
                             (files[i].Code == 950 ? "-big5" : "-gbk");
    WriteFileBytes(path + ".xqf", files[i].Image);
    WriteFileBytes(path + ".right.xqf", files[i].Right);
    std::printf("wrong %s: %s.xqf\n", how, path.c_str());
  }
}

std::string gSlowPrefix;
int32_t gSlowest = 0;

// Lists the gSlowest files that took the most CPU alone, and writes each.
void WriteSlowest(const std::vector<CollectionFile>& files,
                  const std::vector<Converted>& alone) {
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  const size_t n = std::min(order.size(), static_cast<size_t>(gSlowest));
  std::partial_sort(order.begin(), order.begin() + static_cast<ptrdiff_t>(n),
                    order.end(), [&](size_t a, size_t b) {
                      return alone[a].Ms > alone[b].Ms;
                    });
  for (size_t k = 0; k < n; ++k) {
    const size_t i = order[k];
    const std::string path = gSlowPrefix + std::to_string(i) +
                             (files[i].Code == 950 ? "-big5" : "-gbk") + ".xqf";
    WriteFileBytes(path, files[i].Image);
    std::printf("slow alone: %8.3f ms %7zu bytes %s\n", alone[i].Ms,
                files[i].Image.size(), path.c_str());
  }
}

void BigCollection(std::mt19937_64& random, int32_t count,
                   const std::array<int32_t, kShapeCount>& weights) {
  CollectionOptions options;
  options.Weights = weights;
  options.Files = count;
  options.OtherMakerFiles = std::max(3, count / 100);
  options.StandardFiles = std::max(3, count / 100);
  const std::vector<CollectionFile> files = MakeCollection(random, options);
  std::printf("collection of %zu files\n", files.size());
  ShapeFigures(files);
  std::vector<Converted> truth, alone, together;
  int64_t truthAnomalies = 0;
  double aloneMs = 0;
  for (const CollectionFile& f : files) {
    truth.push_back(Convert(f.Right, f.Code, nullptr));
    truthAnomalies += Learned(truth.back().J.Reading);
    alone.push_back(Convert(f.Image, f.Code, nullptr));
    aloneMs += alone.back().Ms;
    CheckMisread(alone.back(), f, nullptr);
  }
  MaskPool pool;
  const Passes passes = ConvertTogether(files, together, pool);
  const double togetherMs = passes.FirstMs + passes.SecondMs;
  std::array<Tally, kRows> aloneRows{}, togetherRows{};
  for (size_t i = 0; i < files.size(); ++i) {
    const Row row = RowOf(files[i]);
    const bool standard = files[i].Maker < 0;
    aloneRows[row].Add(alone[i], truth[i], standard);
    togetherRows[row].Add(together[i], truth[i], standard);
  }
  WriteWrong(files, alone, truth, "alone");
  WriteWrong(files, together, truth, "together");
  PrintTallies("each file alone", aloneRows);
  PrintTallies("in the collection", togetherRows);
  PrintTimes(files, alone);
  WriteSlowest(files, alone);
  std::printf(
      "\ncollection CPU: one by one %.0f ms, together %.0f ms (x %.3f): "
      "first pass %.0f ms, second %.0f ms over %lld files\n",
      aloneMs, togetherMs, togetherMs / aloneMs, passes.FirstMs,
      passes.SecondMs, static_cast<long long>(passes.Again));
  PrintPool(pool);
  if (truthAnomalies > 0) {
    std::printf(
        "twins masked with the standard text read with another: "
        "%lld\n",
        static_cast<long long>(truthAnomalies));
  }
}

// Collections of one short file and 5 games of 24 plies or more.
// Whether the texts that `learned` allows read `file` (a short game) as a
// whole game in more than one way: some text among them whose mask, under
// the file's own key bytes, reads every record as a legal move and closes
// the tree, with moves other than those of `truth`. Then the files given
// with it cannot tell its moves: only its own comments could. Empty when
// the texts allow more than 4096 masks of the file (not tried).
std::optional<bool> ReadsTwoWays(const CollectionFile& file, const TextSets& learned,
                  const Converted& truth) {
  const auto* header = reinterpret_cast<const uint8_t*>(file.Image.data());
  const XqfKeys keys = DeriveXqfKeys(header, header[2]);
  const size_t body = std::min<size_t>(file.Image.size() - 1024, 32);
  // For each byte the file's records read: one text byte for each mask
  // value that the texts allow there.
  std::array<std::vector<uint8_t>, 32> choices;
  size_t ways = 1;
  for (size_t j = 0; j < 32; ++j) {
    std::array<bool, 128> seen{};
    for (uint8_t t = 0x20; t <= 0x7E; ++t) {
      const auto m = static_cast<uint8_t>(keys.KeyBytes[j % 4] & t);
      if (learned[j].Has(t) && !seen[m] && (j < body || choices[j].empty())) {
        seen[m] = true;
        choices[j].push_back(t);
      }
    }
    ways *= choices[j].size();
    if (ways > 4096)
      return std::nullopt;
  }
  for (size_t way = 0; way < ways; ++way) {
    MaskText text{};
    size_t rest = way;
    for (size_t j = 0; j < 32; ++j) {
      text[j] = choices[j][rest % choices[j].size()];
      rest /= choices[j].size();
    }
    const Converted other =
        Convert(WithStandardMask(file.Image, text), file.Code, nullptr);
    if (other.J.Converted && other.J.Reading == MaskReading::Standard &&
        other.J.Stop == GameStop::None &&
        CompareDocuments(other.Document, truth.Document).Moves) {
      return true;
    }
  }
  return false;
}

// Short files of another maker's text read with a set's pool: how many
// were read with a learned mask, and how many with their moves wrong (of
// these, how many with the standard mask, which fits them by chance: it
// keeps every file it fits, with a pool as alone).
struct OtherMakerTally {
  int64_t Read = 0, Wrong = 0, WrongStandard = 0;
};

// A short file of `shape` masked with another maker's text, drawn from
// `random` (apart from the sets' own draws, which stay as they were),
// converted with `pool`, the pool of a set of one other text, and counted
// in `tally`.
void ConvertOtherMaker(std::mt19937_64& random, Shape shape,
                       const MaskPool& pool, OtherMakerTally& tally) {
  const MaskText text = RandomMaskText(random);
  CollectionFile f = MakeFile(random, shape, text);
  f.Maker = 1;
  const Converted truth = Convert(f.Right, f.Code, nullptr);
  Converted c = Convert(f.Image, f.Code, &pool);
  CheckMisread(c, f, &pool);
  tally.Read += c.J.Reading == MaskReading::Learned;
  const bool wrong = ReadsWrong(c, truth);
  tally.Wrong += wrong;
  tally.WrongStandard += wrong && c.J.Reading == MaskReading::Standard;
}

// Why a short file read with its set's pool missed, by what its own bytes
// tell: its moves as made but a comment byte read with a text byte that
// the longer games leave open; the texts the longer games allow reading
// it as two whole games (with no comment to tell them apart, or comments
// that lead by less than the margin); as one whole game whose bytes the
// text pins tell too little against the freedom the text leaves it; read
// with the standard mask, which fits it by chance; anything else (more
// texts learned, too many ways to try).
enum Miss {
  kCommentByte,
  kTwoBare,
  kTwoCommented,
  kOneWay,
  kStandardFits,
  kOtherMiss
};
constexpr size_t kMissKinds = 6;

// `two`: what ReadsTwoWays found with the one text learned; empty with
// more texts or too many ways to try.
Miss MissOf(const std::optional<bool>& two, const Converted& read,
            const Converted& truth) {
  if (read.J.Reading != MaskReading::Unrecovered &&
      !CompareDocuments(read.Document, truth.Document).Moves) {
    return kCommentByte;
  }
  if (read.J.Reading == MaskReading::Standard)
    return kStandardFits;
  if (!two)
    return kOtherMiss;
  if (!*two)
    return kOneWay;
  const bool commented =
      truth.Document.find("[DhtmlXQ_comment") != Text::npos;
  return commented ? kTwoCommented : kTwoBare;
}

// Prints what `misses` counts and the comment bytes read wrong.
void PrintMisses(const std::array<int64_t, kMissKinds>& misses,
                 int64_t commentWrong, int64_t commentRead) {
  std::printf(
      "%-12s missed, by what the file's bytes tell: moves as made, a comment "
      "byte the longer games leave open %lld; two whole games, no comment "
      "%lld, comments under the margin %lld; one, its pinned bytes telling "
      "too little %lld; the standard mask fitting by chance %lld; other "
      "%lld\n%-12s comment bytes of the short files read: %lld, wrong %lld "
      "(%.4f%%)\n",
      "", static_cast<long long>(misses[kCommentByte]),
      static_cast<long long>(misses[kTwoBare]),
      static_cast<long long>(misses[kTwoCommented]),
      static_cast<long long>(misses[kOneWay]),
      static_cast<long long>(misses[kStandardFits]),
      static_cast<long long>(misses[kOtherMiss]), "",
      static_cast<long long>(commentRead),
      static_cast<long long>(commentWrong), Percent(commentWrong, commentRead));
}

void SmallCollections(std::mt19937_64& random, std::mt19937_64& others,
                      int32_t count) {
  std::printf("\nsmall collections: one short file and 5 longer games\n");
  std::printf("%-12s %6s %8s %8s %6s %7s %6s  %s\n", "short file", "sets",
              "alone", "as made", "unread", "cmt dif", "wrong",
              "as made / sets by plies 0..11");
  for (const Shape shape : {Shape::ShortGame, Shape::Puzzle}) {
    std::array<int64_t, 12> made{}, sets{};
    Tally tally;
    int64_t aloneMade = 0, longRead = 0, textsLearned = 0, openBytes = 0;
    int64_t missedOneText = 0, missedMoreTexts = 0;
    int64_t openSets = 0, openMade = 0, closedSets = 0, closedMade = 0;
    int64_t wrongTexts = 0;  // learned texts that exclude a true byte
    int64_t closedUnread = 0;
    // Missed: the texts learned read it as two whole games; as one only;
    // allow too many masks to try.
    int64_t missedTwoWays = 0, missedOneWay = 0, missedUntried = 0;
    int64_t missedCommented = 0;  // missed, with a comment
    // Short files of another maker's text read with the set's pool.
    OtherMakerTally other;
    std::array<int64_t, kMissKinds> misses{};
    int64_t commentWrong = 0, commentRead = 0;
    for (int32_t s = 0; s < count; ++s) {
      std::vector<CollectionFile> files;
      // Lives for this set only, to check what the pool learned against.
      const MaskText text = RandomMaskText(random);
      for (int i = 0; i < 5; ++i) {
        files.push_back(MakeFile(random, Shape::LongGame, text));
      }
      files.insert(files.begin() + static_cast<int32_t>(random() % 6),
                   MakeFile(random, shape, text));
      size_t shortAt = 0;
      while (files[shortAt].Kind != shape)
        ++shortAt;
      std::vector<Converted> together;
      MaskPool pool;
      ConvertTogether(files, together, pool);
      ConvertOtherMaker(others, shape, pool, other);
      const std::vector<TextSets> texts = pool.Texts();
      textsLearned += static_cast<int64_t>(texts.size());
      for (const TextSets& learned : texts) {
        bool excluded = false;
        for (size_t j = 0; j < 32; ++j) {
          openBytes += learned[j].Count() > 1;
          excluded = excluded || !learned[j].Has(text[j]);
        }
        wrongTexts += excluded;
      }
      const CollectionFile& f = files[shortAt];
      const Converted truth = Convert(f.Right, f.Code, nullptr);
      aloneMade += Convert(f.Image, f.Code, nullptr).Document == truth.Document;
      tally.Add(together[shortAt], truth, false);
      const bool same = together[shortAt].Document == truth.Document;
      if (together[shortAt].J.Reading != MaskReading::Unrecovered) {
        const DocumentDifference d =
            CompareDocuments(together[shortAt].Document, truth.Document);
        commentRead += d.CommentTotal;
        commentWrong += d.Moves ? 0 : d.CommentBytes;
      }
      if (!same) {
        ++(texts.size() == 1 ? missedOneText : missedMoreTexts);
        std::optional<bool> two;
        if (texts.size() == 1) {
          two = ReadsTwoWays(f, texts[0], truth);
          ++(!two ? missedUntried : *two ? missedTwoWays : missedOneWay);
          missedCommented += truth.Document.find("[DhtmlXQ_comment") !=
                             Text::npos;
        }
        ++misses[MissOf(two, together[shortAt], truth)];
      }
      if (texts.size() == 1) {
        // Whether a mask byte that the body uses is one the text leaves open.
        const size_t body = std::min<size_t>(f.Image.size() - 1024, 32);
        bool open = false;
        for (size_t j = 0; j < body; ++j)
          open = open || texts[0][j].Count() > 1;
        ++(open ? openSets : closedSets);
        (open ? openMade : closedMade) += same;
        closedUnread +=
            !open && together[shortAt].J.Reading == MaskReading::Unrecovered;
      }
      const auto plies = static_cast<size_t>(std::min(f.Plies, 11));
      ++sets[plies];
      made[plies] += together[shortAt].Document == truth.Document;
      for (size_t i = 0; i < files.size(); ++i) {
        longRead += i != shortAt && Learned(together[i].J.Reading);
      }
    }
    std::printf("%-12s %6lld %7.2f%% %7.2f%% %6lld %7lld %6lld  ",
                shape == Shape::Puzzle ? "puzzle" : "game 0-11",
                static_cast<long long>(tally.Files),
                Percent(aloneMade, tally.Files),
                Percent(tally.AsMade, tally.Files),
                static_cast<long long>(tally.Unread),
                static_cast<long long>(tally.CommentOnly),
                static_cast<long long>(tally.WrongMoves));
    for (size_t p = 0; p < 12; ++p) {
      std::printf("%lld/%lld ", static_cast<long long>(made[p]),
                  static_cast<long long>(sets[p]));
    }
    std::printf(
        "\n%-12s longer games read: %.2f%%; texts learned per set %.2f, "
        "text bytes open per text %.2f of 32; missed with one text %lld, "
        "with more %lld;\n%-12s of these the texts learned read as two whole "
        "games %lld, as one %lld, too many ways to try %lld; %lld with "
        "comments\n",
        "", Percent(longRead, 5 * tally.Files),
        static_cast<double>(textsLearned) / static_cast<double>(tally.Files),
        textsLearned == 0 ? 0.0
                          : static_cast<double>(openBytes) /
                                static_cast<double>(textsLearned),
        static_cast<long long>(missedOneText),
        static_cast<long long>(missedMoreTexts), "",
        static_cast<long long>(missedTwoWays),
        static_cast<long long>(missedOneWay),
        static_cast<long long>(missedUntried),
        static_cast<long long>(missedCommented));
    std::printf(
        "%-12s with one text: read as made %lld of %lld whose body uses a "
        "byte the text leaves open, %lld of %lld the others (%lld unread); "
        "learned texts "
        "that exclude a byte of the true one: %lld\n",
        "", static_cast<long long>(openMade), static_cast<long long>(openSets),
        static_cast<long long>(closedMade), static_cast<long long>(closedSets),
        static_cast<long long>(closedUnread),
        static_cast<long long>(wrongTexts));
    PrintMisses(misses, commentWrong, commentRead);
    std::printf(
        "%-12s a short file of another maker's text with each set's pool: "
        "read with a learned mask %lld of %lld, moves wrong %lld (with the "
        "standard mask, which fits it by chance, %lld)\n",
        "", static_cast<long long>(other.Read),
        static_cast<long long>(tally.Files),
        static_cast<long long>(other.Wrong),
        static_cast<long long>(other.WrongStandard));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int32_t files = 10000;
  int32_t small = 200;
  uint64_t start = 1;
  std::array<int32_t, kShapeCount> weights = CollectionOptions{}.Weights;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0)
      files = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--small") == 0)
      small = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--weights") == 0) {
      const char* at = argv[i + 1];
      for (int32_t& w : weights) {
        w = std::atoi(at);
        at = std::strchr(at, ',');
        if (at == nullptr)
          break;
        ++at;
      }
    }
    if (std::strcmp(argv[i], "--random") == 0) {
      start = std::strtoull(argv[i + 1], nullptr, 10);
    }
    if (std::strcmp(argv[i], "--slowest") == 0)
      gSlowest = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--write-wrong") == 0 &&
        std::atoi(argv[i + 1]) != 0) {
      gWrongPrefix = "/tmp/wrong-R";
    }
  }
  if (!gWrongPrefix.empty())
    gWrongPrefix += std::to_string(start) + "-";
  gSlowPrefix = "/tmp/slow-R" + std::to_string(start) + "-";
  std::mt19937_64 random(start);
  if (files > 0)
    BigCollection(random, files, weights);
  // The other makers' short files draw from their own generator, so that
  // the sets are the same with them as without.
  std::mt19937_64 others(start ^ 0x9E3779B97F4A7C15ULL);
  if (small > 0)
    SmallCollections(random, others, small);
  return 0;
}
