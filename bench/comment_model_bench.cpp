// Measures how well the comment model picks a masking byte back out of
// sample comments, in GBK and in Big5.
//
//   comment_model_bench [--trials N] [--comments N] [--random N]
//
// A trial takes a sentence of 2 to 60 bytes (testing/comment_samples.h), a
// 7-bit value K of 3 to 7 set bits and a mask m that is a submask of K, and
// adds m to every byte at offsets j, j + 32, ... (j below 32 and below the
// length, so one or two bytes). The reader subtracts each submask of K in
// turn and keeps the one whose comment scores best. --comments N shares m
// among N sentences, each with its own j, and adds their scores.
// --random   start value of the random choices (default 1): the same
//            options and value give the same figures.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testing/comment_samples.h"
#include "text/code_page.h"
#include "text/comment_model.h"

namespace {

using pelorin::ByteAt;
using pelorin::CodePage;
using pelorin::Text;

// splitmix64: the same numbers on every platform.
class Random {
 public:
  explicit Random(uint64_t start) : FState(start) {}
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15u);
    z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9u;
    z = (z ^ z >> 27) * 0x94D049BB133111EBu;
    return z ^ z >> 31;
  }
  // A number in 0..n-1; n is small, so the bias is negligible.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t FState;
};

struct Masked {
  Text Stored;
  std::vector<size_t> Positions;
};

struct Trial {
  bool Right = false;
  int32_t Margin = 0;  // best minus second best, 1/16 bit
  int32_t MaskedBytes = 0;
  char Kind = 'A';  // what the first masked byte was: A ascii, L lead, T trail
};

uint8_t RandomKey(Random& random) {
  const uint32_t bits = 3 + random.Below(5);
  uint8_t key = 0;
  while (static_cast<uint32_t>(std::popcount(key)) < bits) {
    key = static_cast<uint8_t>(key | 1u << random.Below(7));
  }
  return key;
}

char KindOf(std::string_view text, size_t index, CodePage codePage) {
  switch (pelorin::ByteKindAt(text, static_cast<int32_t>(index + 1),
                              codePage)) {
    case pelorin::ByteKind::Lead:
      return 'L';
    case pelorin::ByteKind::Trail:
      return 'T';
    default:
      return 'A';
  }
}

Trial RunTrial(std::span<const std::string_view> samples, CodePage codePage,
               int32_t comments, Random& random) {
  const uint8_t key = RandomKey(random);
  std::vector<uint8_t> candidates;
  for (int c = 0; c < 128; ++c) {
    if ((c & ~key) == 0) candidates.push_back(static_cast<uint8_t>(c));
  }
  const uint8_t mask = candidates[random.Below(
      static_cast<uint32_t>(candidates.size()))];
  Trial trial;
  std::vector<Masked> texts;
  for (int32_t n = 0; n < comments; ++n) {
    const std::string_view plain = samples[random.Below(
        static_cast<uint32_t>(samples.size()))];
    Masked masked{Text(plain), {}};
    const size_t j = random.Below(
        static_cast<uint32_t>(std::min<size_t>(32, plain.size())));
    for (size_t i = j; i < plain.size(); i += 32) {
      masked.Positions.push_back(i);
      masked.Stored[i] = static_cast<char>(ByteAt(plain, i) + mask);
    }
    if (n == 0) {
      trial.MaskedBytes = static_cast<int32_t>(masked.Positions.size());
      trial.Kind = KindOf(plain, j, codePage);
    }
    texts.push_back(std::move(masked));
  }
  int64_t best = INT64_MIN, second = INT64_MIN;
  uint8_t bestCandidate = 0;
  for (const uint8_t c : candidates) {
    int64_t score = 0;
    for (const Masked& masked : texts) {
      Text text = masked.Stored;
      for (const size_t i : masked.Positions) {
        text[i] = static_cast<char>(ByteAt(text, i) - c);
      }
      score += pelorin::CommentScore(text, codePage);
    }
    if (score > best) {
      second = best;
      best = score;
      bestCandidate = c;
    } else if (score > second) {
      second = score;
    }
  }
  // A tie counts as wrong: the reader cannot tell the two apart.
  trial.Margin = candidates.size() == 1
                     ? INT32_MAX
                     : static_cast<int32_t>(std::min<int64_t>(
                           best - second, INT32_MAX));
  trial.Right = bestCandidate == mask && trial.Margin > 0;
  return trial;
}

void Report(CodePage codePage, const std::vector<Trial>& trials) {
  const double n = static_cast<double>(trials.size());
  auto share = [&](auto keep) {
    return 100.0 * static_cast<double>(
                       std::count_if(trials.begin(), trials.end(), keep)) /
           n;
  };
  std::printf("%s: %zu trials, best candidate right in %.2f %%\n",
              codePage == 936 ? "GBK" : "Big5", trials.size(),
              share([](const Trial& t) { return t.Right; }));
  for (const char kind : {'A', 'L', 'T'}) {
    const auto count = std::count_if(trials.begin(), trials.end(),
                                     [&](const Trial& t) {
                                       return t.Kind == kind;
                                     });
    const auto right = std::count_if(trials.begin(), trials.end(),
                                     [&](const Trial& t) {
                                       return t.Kind == kind && t.Right;
                                     });
    std::printf("  first masked byte %-5s %6.2f %% of trials, right in %.2f %%\n",
                kind == 'A' ? "ascii" : kind == 'L' ? "lead" : "trail",
                100.0 * static_cast<double>(count) / n,
                count == 0 ? 0.0
                           : 100.0 * static_cast<double>(right) /
                                 static_cast<double>(count));
  }
  for (const int32_t bytes : {1, 2}) {
    const auto count = std::count_if(trials.begin(), trials.end(),
                                     [&](const Trial& t) {
                                       return t.MaskedBytes == bytes;
                                     });
    const auto right = std::count_if(trials.begin(), trials.end(),
                                     [&](const Trial& t) {
                                       return t.MaskedBytes == bytes &&
                                              t.Right;
                                     });
    std::printf("  %d masked byte%s %6.2f %% of trials, right in %.2f %%\n",
                bytes, bytes == 1 ? " " : "s",
                100.0 * static_cast<double>(count) / n,
                count == 0 ? 0.0
                           : 100.0 * static_cast<double>(right) /
                                 static_cast<double>(count));
  }
  std::printf("  margin >= bits   right %%   wrong %%\n");
  for (const int32_t halfBits : {1, 2, 4, 8, 12, 16, 20, 24, 32, 40, 48}) {
    const int32_t threshold = halfBits * pelorin::kCommentScorePerBit / 2;
    std::printf("  %14.1f %9.2f %9.3f\n", halfBits / 2.0,
                share([&](const Trial& t) {
                  return t.Right && t.Margin >= threshold;
                }),
                share([&](const Trial& t) {
                  return !t.Right && t.Margin >= threshold;
                }));
  }
  int32_t worst = 0;
  for (const Trial& t : trials) {
    if (!t.Right) worst = std::max(worst, t.Margin);
  }
  const int32_t safe = worst + 1;
  std::printf("  largest margin of a wrong pick: %.2f bits; from %.2f bits "
              "on: right %.2f %%, wrong 0\n",
              worst / 16.0, safe / 16.0,
              share([&](const Trial& t) { return t.Margin >= safe; }));
}

bool ParseCount(const char* text, uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t trialCount = 20000, comments = 1, start = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    uint64_t* target = word == "--trials"     ? &trialCount
                       : word == "--comments" ? &comments
                       : word == "--random"   ? &start
                                              : nullptr;
    if (target == nullptr || i + 1 >= argc || !ParseCount(argv[++i], *target) ||
        (target != &start && *target == 0)) {
      std::fprintf(stderr,
                   "usage: comment_model_bench [--trials N] [--comments N] "
                   "[--random N]\n");
      return 2;
    }
  }
  for (const CodePage codePage : {936, 950}) {
    Random random(start);
    std::vector<Trial> trials;
    for (uint64_t t = 0; t < trialCount; ++t) {
      trials.push_back(RunTrial(pelorin::testing::SampleSentences(codePage),
                                codePage, static_cast<int32_t>(comments),
                                random));
    }
    Report(codePage, trials);
  }
  return 0;
}
