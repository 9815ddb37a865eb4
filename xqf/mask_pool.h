// What the files given together (a folder, the page's list) teach of their
// makers' mask texts. The files of one maker share one 32-byte text T, and a
// file's mask byte j is KeyBytes[j % 4] AND T[j]: the bits that one file's
// moves pin down narrow T, and T narrows the mask of every other file.
// Lives in memory for one run over the files, nowhere else.
#ifndef PELORIN_XQF_MASK_POOL_H_
#define PELORIN_XQF_MASK_POOL_H_

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "xqf/body_mask.h"
#include "xqf/mask_search.h"

namespace pelorin {

// For each of the 32 bytes of a text, the printable values it may have.
using TextSets = std::array<Candidates, 32>;

// The text bytes that the `evidence` of one file allows.
TextSets TextOf(const MaskEvidence& evidence);

// The mask values that a file with `keyBytes` may have under `text`.
CandidateSets MaskSetsOf(const TextSets& text,
                         const std::array<uint8_t, 4>& keyBytes);

// What the pool holds of one file to settle the text bytes that no move
// pins: the file's keys, its mask where its moves pinned it, and its
// comments that read a byte left open for it.
struct PooledFile {
  std::array<uint8_t, 4> KeyBytes{};
  BodyMask Mask{};
  std::array<bool, 32> Pinned{};
  CodePage Code = 936;
  std::vector<EvidenceComment> Comments;
};

// One maker's text: the values each byte may have, and the comments of its
// files that may yet settle a byte (Held: their bytes, for each text byte).
struct PooledText {
  TextSets Sets;
  std::vector<PooledFile> Files;
  std::array<int32_t, 32> Held{};
  // Settling stopped at its bound of work: the next file taken into the
  // text goes on with it.
  bool Unfinished = false;
};

// The texts learned so far, one per maker. Evidence that fits a known text
// beyond chance narrows it; evidence that conflicts with every known text,
// or agrees with none beyond chance, starts a text of its own, so that two
// makers are never forced into one. A text byte that no move pins is
// settled by the comments of the text's files, when one value reads them
// far better than any other. Safe to use from several threads.
class MaskPool {
 public:
  // Takes in what a file whose mask was learned pinned down and what its
  // comments say.
  void Learn(const MaskEvidence& evidence);
  // The texts known so far.
  std::vector<TextSets> Texts() const;
  // Grows whenever a text is narrowed or added: a file read before may
  // then read better.
  uint64_t Generation() const;
  // The comment bytes held to settle text bytes, at most a few MiB.
  int64_t HeldBytes() const;
  void Reset();

 private:
  // Joins into `text` every other text that agrees with it beyond chance
  // and conflicts nowhere: one maker's files that first taught too little
  // in common to be joined. Returns where `text` now is.
  PooledText& MergeAgreeing(PooledText& text);
  // The known text that agrees with `text` most, beyond chance; none when
  // none does.
  PooledText* MostAgreeing(const TextSets& text);
  void Hold(PooledText& text, const MaskEvidence& evidence);
  void Prune(PooledText& text);

  mutable std::mutex FMutex;
  std::vector<PooledText> FTexts;
  int64_t FHeld = 0;
  uint64_t FGeneration = 0;
};

}  // namespace pelorin

#endif  // PELORIN_XQF_MASK_POOL_H_
