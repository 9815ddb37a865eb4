#include "xqf/comment_reading.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "testing/comment_samples.h"
#include "text/code_page.h"
#include "text/comment_model.h"

namespace pelorin {
namespace {

// A comment of `length` bytes from `offset` on, repeated at a second offset,
// and the mask it is stored with. The mask is drawn at run time: mask bytes
// j and j + 1 are open (every submask of a random key byte of 4 or 5 bits),
// every other byte is pinned.
struct Trial {
  Text Comment;
  int32_t Offset = 0;
  int32_t RepeatAt = 0;
  size_t Open = 0;
  BodyMask Mask{};
  CandidateSets Sets;
};

// Sample comments are held out of the text model's sources, so the model
// reads them as it reads text it never saw.
Text ShortSampleComment(std::mt19937_64& random, CodePage codePage,
                        int32_t most) {
  const auto sentences = testing::SampleSentences(codePage);
  const Text sentence(sentences[random() % sentences.size()]);
  // Cut after the last whole character that fits.
  size_t end = 0;
  for (size_t i = 0; i < sentence.size();) {
    const size_t width = ByteAt(sentence, i) >= 0x80 ? 2 : 1;
    if (i + width > static_cast<size_t>(most))
      break;
    i += width;
    end = i;
  }
  return sentence.substr(0, end);
}

uint8_t RandomKeyByte(std::mt19937_64& random) {
  for (;;) {
    const auto k = static_cast<uint8_t>(random() & 0x7F);
    const int bits = __builtin_popcount(k);
    if (bits == 4 || bits == 5)
      return k;
  }
}

// A comment of at most 24 bytes whose two open mask bytes read one of its
// characters; its repeat lies where the open bytes read nothing, so only
// the repeat, not more text, can tell the model's choice from the right one.
Trial MakeTrial(std::mt19937_64& random, CodePage codePage) {
  Trial t;
  std::vector<int32_t> leads;
  while (leads.empty()) {
    t.Comment = ShortSampleComment(random, codePage, 24);
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(t.Comment.size());) {
      if (ByteAt(t.Comment, static_cast<size_t>(i)) >= 0x80) {
        leads.push_back(i);
        i += 2;
      } else {
        ++i;
      }
    }
  }
  const auto length = static_cast<int32_t>(t.Comment.size());
  t.Offset = static_cast<int32_t>(random() % 32);
  const int32_t lead = leads[random() % leads.size()];
  t.Open = static_cast<size_t>((t.Offset + lead) & 31);
  // The repeat from the first offset past the comment whose bytes leave out
  // both open mask bytes.
  for (t.RepeatAt = t.Offset + length + 4;; ++t.RepeatAt) {
    bool clear = true;
    for (int32_t p = t.RepeatAt; p < t.RepeatAt + length; ++p) {
      const auto j = static_cast<size_t>(p & 31);
      clear = clear && j != t.Open && j != ((t.Open + 1) & 31);
    }
    if (clear)
      break;
  }
  for (size_t j = 0; j < 32; ++j) {
    t.Mask[j] = static_cast<uint8_t>(random() & 0x7F);
    t.Sets[j] = Candidates::Only(t.Mask[j]);
  }
  for (const size_t j : {t.Open, (t.Open + 1) & 31}) {
    const uint8_t key = RandomKeyByte(random);
    t.Mask[j] = static_cast<uint8_t>(key & random());
    t.Sets[j] = Candidates::SubmasksOf(key);
  }
  return t;
}

// The comment as `ChooseWithRepeats` reads it, with or without its repeat,
// from a mask whose open bytes start at 0.
Text ReadTrial(const Trial& t, bool repeated, CodePage codePage) {
  const auto length = static_cast<int32_t>(t.Comment.size());
  std::vector<uint8_t> bytes(static_cast<size_t>(t.RepeatAt + length + 8));
  for (size_t p = 0; p < bytes.size(); ++p)
    bytes[p] = static_cast<uint8_t>(p * 37);  // records between comments
  for (const int32_t at : {t.Offset, t.RepeatAt}) {
    for (int32_t i = 0; i < length; ++i) {
      const auto p = static_cast<size_t>(at + i);
      bytes[p] = static_cast<uint8_t>(
          ByteAt(t.Comment, static_cast<size_t>(i)) + t.Mask[p & 31]);
    }
  }
  const MaskedBody body{bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0,
                        0};
  CommentReading r;
  r.Sets = &t.Sets;
  r.Mask = t.Mask;
  r.Mask[t.Open] = 0;
  r.Mask[(t.Open + 1) & 31] = 0;
  r.Comments = {{t.Offset, length}};
  if (repeated)
    r.Comments.push_back({t.RepeatAt, length});
  ChooseWithRepeats(body, r, codePage);
  Text read(t.Comment.size(), '\0');
  for (int32_t i = 0; i < length; ++i) {
    const int32_t p = t.Offset + i;
    read[static_cast<size_t>(i)] =
        static_cast<char>(body.Plain(p, r.Mask[static_cast<size_t>(p & 31)]));
  }
  return read;
}

TEST(ChooseWithRepeatsTest, TheCommentsRepeatReadsRightWhereTheModelErrs) {
  for (const CodePage codePage : {936, 950}) {
    SCOPED_TRACE(codePage);
    std::mt19937_64 random{20261213};
    int32_t modelWrong = 0;
    for (int trial = 0; trial < 100; ++trial) {
      const Trial t = MakeTrial(random, codePage);
      const bool alone = ReadTrial(t, false, codePage) == t.Comment;
      modelWrong += !alone;
      EXPECT_EQ(ReadTrial(t, true, codePage), t.Comment) << "trial " << trial;
    }
    // Otherwise the trials would not show what the repeats add.
    EXPECT_GE(modelWrong, 5);
  }
}

// With no repeat to weigh, the two open bytes of a character are chosen
// together: the comment reads at least as well under the text model as with
// the right bytes, which choosing one byte at a time often misses.
TEST(ChooseWithRepeatsTest, ChoosesBothBytesOfACharacterTogether) {
  for (const CodePage codePage : {936, 950}) {
    SCOPED_TRACE(codePage);
    std::mt19937_64 random{7};
    for (int trial = 0; trial < 100; ++trial) {
      const Trial t = MakeTrial(random, codePage);
      const Text read = ReadTrial(t, false, codePage);
      EXPECT_GE(CommentScore(read, codePage), CommentScore(t.Comment, codePage))
          << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace pelorin
