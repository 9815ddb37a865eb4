/*
 * Writes XQF file images for tests. Header lays out the 1024-byte header, EncodeBody turns the
 * records into body bytes with the record keys added, and BuildXqf adds the body mask for version
 * 13 and later. EncodeBody and BuildXqf both derive the keys from a header built with default
 * keys. The rest are helpers that damage images, load them as streams or write them to files, plus
 * ready-made games.
 */
#include "testing/xqf_builder.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "xqf/keys.h"

namespace pelorin::testing {
namespace {

// Each header text is a length byte at its offset followed by up to kTextRoom bytes: row 0 at 80
// fills 81..207, so row 1 starts at 208.
constexpr std::array<int32_t, 8> kTextOffsets = {80, 208, 272, 288,
                                                 304, 320, 464, 480};
constexpr std::array<int32_t, 8> kTextRoom = {127, 63, 15, 15,
                                              15, 15, 15, 15};

// The logical slot each binit-order entry holds (its own inverse).
constexpr std::array<uint8_t, 32> kSlotOfSquare = {
    8,  7,  6,  5,  4,  3,  2,  1,  0,  10, 9,  15, 14, 13, 12, 11,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

void AppendU32Le(Text& out, uint32_t value) {
  // Low byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

Text Header(const XqfGame& game, const XqfKeys& keys) {
  Text header(1024, '\0');
  header[0] = 'X';
  header[1] = 'Q';
  header[2] = static_cast<char>(game.Version);
  header[3] = static_cast<char>(game.MaskByte);
  for (size_t i = 0; i < 4; ++i) {
    header[8 + i] = static_cast<char>(game.OrBytes[i]);
    header[12 + i] = static_cast<char>(game.Seeds[i]);
  }
  // From version 12 the piece slots are rotated: with PositionKey 250 the rotation is 5, so slot
  // 30 lands at 16 + 35 % 32 = 19.
  const uint8_t rotation =
      game.Version >= 12 ? static_cast<uint8_t>(255 - keys.PositionKey) : 0;
  for (size_t i = 0; i < 32; ++i) {
    const size_t slot = kSlotOfSquare[i];
    header[16 + (slot + rotation) % 32] =
        static_cast<char>(game.Squares[i] + keys.PositionKey);
  }
  header[51] = static_cast<char>(game.Result);
  for (size_t row = 0; row < 8; ++row) {
    const Text& text = game.Texts[row];
    const auto offset = static_cast<size_t>(kTextOffsets[row]);
    const size_t room = static_cast<size_t>(kTextRoom[row]);
    // A stored length overrides the text's size, so a header can claim more or fewer bytes than it
    // holds.
    header[offset] = static_cast<char>(
        game.StoredLengths[row].value_or(static_cast<uint8_t>(text.size())));
    // Replacing exactly min(size, room) bytes with as many keeps the header at 1024 bytes, and a
    // longer text is cut to room.
    header.replace(offset + 1, std::min(text.size(), room),
                   text.substr(0, room));
  }
  return header;
}

}  // namespace

const std::array<uint8_t, 32> kStartSquares = {
    80, 70, 60, 50, 40, 30, 20, 10, 0,  72, 12, 83, 63, 43, 23, 3,
    9,  19, 29, 39, 49, 59, 69, 79, 89, 17, 77, 6,  26, 46, 66, 86};

Text EncodeBody(const XqfGame& game) {
  const XqfKeys keys = DeriveXqfKeys(
      reinterpret_cast<const uint8_t*>(Header(game, XqfKeys{}).data()),
      game.Version);
  Text body;
  for (const XqfRecord& r : game.Records) {
    // The length is StoredLength if set, otherwise the comment's size: 7 for "Opening".
    const auto length =
        static_cast<uint32_t>(r.StoredLength.value_or(
            static_cast<int32_t>(r.Comment.size())));
    // Version 10 writes plain squares, its own flag bits and a length field on every record, with
    // no keys.
    if (game.Version == 10) {
      body += static_cast<char>(r.Source + 24);
      body += static_cast<char>(r.Destination + 32);
      body += static_cast<char>((r.HasNext ? 0xF0 : 0) |
                                (r.HasSibling ? 0x0F : 0) | r.ExtraFlags);
      body += static_cast<char>(r.Unused);
      AppendU32Le(body, length);
    } else {
      // Newer versions write the length field only when flag 0x20 says so, and a comment or a
      // stored length forces that flag.
      const bool lengthField =
          r.LengthField || !r.Comment.empty() || r.StoredLength.has_value();
      body += static_cast<char>(r.Source + 24 + keys.FromKey);
      body += static_cast<char>(r.Destination + 32 + keys.ToKey);
      body += static_cast<char>((r.HasNext ? 0x80 : 0) |
                                (r.HasSibling ? 0x40 : 0) |
                                (lengthField ? 0x20 : 0) | r.ExtraFlags);
      body += static_cast<char>(r.Unused);
      if (lengthField) AppendU32Le(body, length + keys.CommentKey);
    }
    body += r.Comment;
  }
  body += game.TrailingBytes;
  return body;
}

Text BuildXqf(const XqfGame& game) {
  // The header's key bytes do not depend on the squares, so keys derived
  // from a header built with zero keys are the file's keys.
  const Text plain = Header(game, XqfKeys{});
  const XqfKeys keys = DeriveXqfKeys(
      reinterpret_cast<const uint8_t*>(plain.data()), game.Version);
  Text image = Header(game, keys);
  Text body = EncodeBody(game);
  if (game.Version >= 13) {
    std::array<uint8_t, 32> mask = keys.BodyMask;
    if (game.MaskText) {
      for (size_t j = 0; j < 32; ++j) {
        // A custom mask text is ANDed with the four key bytes in turn.
        mask[j] = static_cast<uint8_t>(keys.KeyBytes[j % 4] & (*game.MaskText)[j]);
      }
    }
    // The mask repeats every 32 bytes, and each addition wraps modulo 256. The trailing bytes are
    // masked along with the body.
    for (size_t i = 0; i < body.size(); ++i) {
      body[i] = static_cast<char>(body[i] + mask[i % 32]);
    }
  }
  return image + body;
}

void SetByte(Text& image, size_t offset, uint8_t value) {
  // An offset past the end first grows the image with zero bytes.
  if (offset >= image.size()) image.resize(offset + 1, '\0');
  image[offset] = static_cast<char>(value);
}

void TruncateTo(Text& image, size_t size) {
  // Only shrinks; a larger size leaves the image as it is.
  if (size < image.size()) image.resize(size);
}

TMemoryStream ToStream(std::string_view image) {
  TMemoryStream stream;
  stream.SetSize(static_cast<int32_t>(image.size()));
  // The copy is skipped for an empty image.
  if (!image.empty()) std::memcpy(stream.Data(), image.data(), image.size());
  return stream;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) ==
                  bytes.size();
  // fclose is checked as well, since buffered bytes are written there.
  return std::fclose(file) == 0 && ok;
}

XqfRecord Move(uint8_t source, uint8_t destination, bool hasNext,
               bool hasSibling, Text comment) {
  XqfRecord r;
  r.Source = source;
  r.Destination = destination;
  r.HasNext = hasNext;
  r.HasSibling = hasSibling;
  r.Comment = std::move(comment);
  return r;
}

XqfGame OpeningWithVariation(uint8_t version) {
  XqfGame game;
  game.Version = version;
  // The first record is the root, with squares 0 and 0 and its own comment.
  game.Records = {Move(0, 0, true, false, "Opening"),
                  Move(12, 42, true, false),
                  Move(19, 27, true, true),
                  Move(10, 22, false, false),
                  Move(77, 47, true, false, "Quiet\r\nreply\r\n"),
                  Move(10, 22, false, false)};
  return game;
}

XqfGame SampleGame() {
  XqfGame game;
  game.Version = 18;
  game.Result = 1;
  // GBK: 中炮对屏风马 (title), 全国象棋个人赛 (event), 2026-03-14,
  // 北京 (place), 红方 and 黑方 (players), 示例 (author).
  game.Texts[0] = "\xD6\xD0\xC5\xDA\xB6\xD4\xC6\xC1\xB7\xE7\xC2\xED";
  game.Texts[1] =
      "\xC8\xAB\xB9\xFA\xCF\xF3\xC6\xE5\xB8\xF6\xC8\xCB\xC8\xFC";
  game.Texts[2] = "2026-03-14";
  game.Texts[3] = "\xB1\xB1\xBE\xA9";
  game.Texts[4] = "\xBA\xEC\xB7\xBD";
  game.Texts[5] = "\xBA\xDA\xB7\xBD";
  game.Texts[7] = "\xCA\xBE\xC0\xFD";
  // Central cannon against the screen horses: C2=5 H8+7, H2+3 R9=8; the
  // variation answers the cannon with C8=5 (same-direction cannons).
  // 中炮 (central cannon), 屏风马 (screen horses), 顺炮 (same-direction
  // cannons), in GBK; the second comment has two lines.
  game.Records = {
      Move(0, 0, true, false, "\xD6\xD0\xC5\xDA"),
      Move(72, 42, true, false),
      Move(79, 67, true, true, "\xC6\xC1\xB7\xE7\xC2\xED\r\n\xB3\xA3\xBC\xFB"),
      Move(70, 62, true, false),
      Move(89, 79, false, false),
      Move(77, 47, true, false, "\xCB\xB3\xC5\xDA"),
      Move(70, 62, false, false),
  };
  return game;
}

}  // namespace pelorin::testing
