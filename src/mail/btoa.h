// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// One Btoa block: "xbtoa Begin", lines of base-85 groups, "xbtoa End N n nhex E e S s R r".
struct BtoaBlock {
  std::string data;     // the decoded bytes, when problem is empty
  std::string problem;  // why the block gives no file; empty when it is whole and verified
};

// The three checksums of the format over the bytes fed to Add: E the exclusive or of the
// bytes, S the sum of each byte plus one, R a sum rotated left by one bit before each byte is
// added; all in 32 bits, as the encoders' unsigned longs were.
struct BtoaChecksums {
  std::uint32_t eor = 0, sum = 0, rot = 0;
  void Add(unsigned char c) {
    eor ^= c;
    sum += c + 1u;
    rot = (rot << 1) | (rot >> 31);
    rot += c;
  }
};

// Turns the Btoa blocks of a text, fed line by line, into BtoaBlocks.
//
// A block's data are its lines of 78 characters from "!" to "u" and "z" (four zero bytes),
// groups of five running on over line ends, and the shorter line just before "xbtoa End"; any
// other line between Begin and End is text that came between the parts of a split file (a
// signature, the next mail's greeting) and is passed over. The last group is padded with zero
// bytes that the checksums include. A block is whole only when its end line gives the same
// length twice, the data decode to that length padded to four, and the three checksums match;
// otherwise its problem says why, and no bytes of it are kept.
class BtoaReader {
 public:
  explicit BtoaReader(std::vector<BtoaBlock>& blocks) : blocks_(blocks) {}
  BtoaReader(const BtoaReader&) = delete;
  BtoaReader& operator=(const BtoaReader&) = delete;

  // One line without its line end; blanks at its end do not count.
  void Line(std::string_view line);
  // The input has ended; a block still open fails for want of its end line.
  void Finish();
  // Whether a block is open (its Begin line came, its End line not yet).
  bool Open() const { return open_; }

  static constexpr std::size_t kLineLength = 78;

 private:
  void Data(std::string_view chars);
  void End(std::string_view line);
  void Fail(std::string why);

  std::vector<BtoaBlock>& blocks_;
  bool open_ = false;
  std::string data_;
  std::string problem_;  // the first fault of the open block
  BtoaChecksums sums_;
  std::uint64_t group_ = 0;
  int inGroup_ = 0;      // characters of the open group
  std::string pending_;  // a short line that is the last data line if End follows
  bool pendingBad_ = false;
};

// Every Btoa block of text, in order; an "xbtoa End" line outside a block is a block of its
// own that fails (its first part is missing).
std::vector<BtoaBlock> BtoaDecodeText(std::string_view text);

// The file a mail's subject names: its last word that looks like a file name (a dot between
// two characters, a letter somewhere, no blank), without the quotes, brackets or punctuation
// around it and without a folder part. "" when no word looks like one.
std::string FileNameFromSubject(std::string_view subject);

}  // namespace zorvik
