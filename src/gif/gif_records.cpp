#include "gif/gif_records.h"

#include <algorithm>
#include <cstring>

namespace {

// A colour table of 2 to the power `bits` entries of three bytes.
size_t ColourTableSize(unsigned bits) { return size_t{3} << bits; }

// Of the bytes of a record read from `start` on, the ones the file holds;
// a record is short, so the count fits.
uint8_t BytesHeld(const ByteReader& reader, uint64_t start) {
  uint64_t end = std::min(Offset(reader), reader.FileSize);
  return static_cast<uint8_t>(end > start ? end - start : 0);
}

}  // namespace

// The header is nearly always among the bytes of the first request, and
// is then read from the buffer as it lies; only a file shorter than a
// header takes it a byte at a time, a 0 for each byte it lacks.
void ReadHeader(ByteReader& reader, GifFacts& facts) {
  constexpr size_t HeaderSize = 13;
  uint8_t copy[HeaderSize];
  const uint8_t* header = TakeDelivered(reader, HeaderSize);
  if (header == nullptr) {
    for (uint8_t& byte : copy) byte = NextByte(reader);
    header = copy;
  }
  std::copy_n(header, 3, facts.Signature);
  std::copy_n(header + 3, 3, facts.Version);  // any is accepted
  facts.ScreenWidth = static_cast<uint16_t>(header[6] | header[7] << 8);
  facts.ScreenHeight = static_cast<uint16_t>(header[8] | header[9] << 8);
  uint8_t packed = header[10];
  facts.GlobalMap = (packed & 0x80) != 0;
  facts.BitsPerPixel = static_cast<uint8_t>((packed & 7) + 1);
  facts.BackgroundIndex = header[11];
  facts.AspectByte = header[12];
  facts.HeaderBytes = BytesHeld(reader, 0);
  if (facts.GlobalMap) SkipBytes(reader, ColourTableSize(facts.BitsPerPixel));
}

bool IsGif(const GifFacts& facts) {
  return facts.Signature[0] == 'G' && facts.Signature[1] == 'I' &&
         facts.Signature[2] == 'F';
}

void ReadImageDescriptor(ByteReader& reader, GifFacts& facts) {
  ++facts.ImageCount;
  uint64_t start = Offset(reader);
  facts.ImageLeft = NextWord(reader);
  facts.ImageTop = NextWord(reader);
  facts.ImageWidth = NextWord(reader);
  facts.ImageHeight = NextWord(reader);
  uint8_t packed = NextByte(reader);
  facts.DescriptorBytes = BytesHeld(reader, start);
  facts.Interlaced = (packed & 0x40) != 0;
  facts.LocalMap = (packed & 0x80) != 0;
  facts.LocalBits = static_cast<uint8_t>((packed & 7) + 1);
  if (facts.LocalMap) SkipBytes(reader, ColourTableSize(facts.LocalBits));
}

namespace {

ChainEnd EndOfChain(const ByteReader& reader, uint8_t lastLength) {
  ChainEnd end;
  uint64_t at = Offset(reader);
  end.Terminated = lastLength == 0 && at <= reader.FileSize;
  // Only data can lie past the end: a length byte there reads as 0.
  if (lastLength != 0 && at > reader.FileSize) end.Missing = at - reader.FileSize;
  return end;
}

// As SkipBytes, handing the checker each stretch of the bytes passed over
// that the file holds; the bytes past its end are passed over unfed.
void FeedBytes(ByteReader& reader, size_t count, LzwCheck& check) {
  while (count > 0) {
    if (reader.Pos >= reader.ReadSize) Refill(reader);
    size_t step = std::min(count, reader.ReadSize - reader.Pos);
    size_t present =
        reader.Pos < reader.NumRead ? std::min(step, reader.NumRead - reader.Pos) : 0;
    if (present > 0) {
      FeedLzwCheck(check, reader.ReadBuffer + reader.Pos, present, Offset(reader));
    }
    reader.Pos += step;
    count -= step;
  }
}

// What becomes of a chain's data bytes: nothing, or the checker's input.
// The walk below is compiled once for each, so that passing over costs
// exactly what it cost before there was a checker.
struct PassOver {
  void Whole(const uint8_t*, size_t, uint64_t) {}
  void EndOfRun() {}
  void Rest(ByteReader& reader, size_t count) { SkipBytes(reader, count); }
};

struct FeedChecker {
  LzwCheck& Check;
  void Whole(const uint8_t* data, size_t size, uint64_t offset) {
    FeedLzwCheck(Check, data, size, offset);
  }
  void EndOfRun() {}
  void Rest(ByteReader& reader, size_t count) { FeedBytes(reader, count, Check); }
};

// Copies while the chain fits, then feeds the checker; bytes past the end
// of the file are neither copied nor fed, and a length byte there is no
// byte of the copy, so that the copy ends where the file does. The copy
// holds the length bytes as the file does, so the whole sub-blocks that
// lie together in the read buffer go over in one copy at the end of their
// run: a copy per sub-block cost the walk more than its read.
struct CopyChain {
  ChainCopy& Copy;
  const uint8_t* Pending = nullptr;
  size_t PendingSize = 0;

  void CopyPending() {
    if (PendingSize == 0) return;
    std::memcpy(Copy.Bytes + Copy.Size, Pending, PendingSize);
    Copy.Size += PendingSize;
    PendingSize = 0;
  }
  bool Fits(size_t count) {
    if (!Copy.Spilled && Copy.Size + PendingSize + count <= Copy.Room) return true;
    if (!Copy.Spilled) {
      CopyPending();
      Copy.Spilled = true;
      Copy.OnSpill(Copy.Context);
    }
    return false;
  }
  void Whole(const uint8_t* data, size_t size, uint64_t offset) {
    if (!Fits(1 + size)) {
      FeedLzwCheck(*Copy.Spill, data, size, offset);
      return;
    }
    if (PendingSize == 0) Pending = data - 1;
    PendingSize += 1 + size;
  }
  void EndOfRun() { CopyPending(); }
  void Rest(ByteReader& reader, size_t count) {
    if (Offset(reader) > reader.FileSize) return;  // a length past the end
    if (!Fits(1 + count)) {
      FeedBytes(reader, count, *Copy.Spill);
      return;
    }
    Copy.Bytes[Copy.Size++] = static_cast<uint8_t>(count);
    while (count > 0) {
      if (reader.Pos >= reader.ReadSize) Refill(reader);
      size_t step = std::min(count, reader.ReadSize - reader.Pos);
      size_t present =
          reader.Pos < reader.NumRead ? std::min(step, reader.NumRead - reader.Pos) : 0;
      std::memcpy(Copy.Bytes + Copy.Size, reader.ReadBuffer + reader.Pos, present);
      Copy.Size += present;
      reader.Pos += step;
      count -= step;
    }
  }
};

template <typename Data>
uint64_t WalkSubBlocks(ByteReader& reader, ChainEnd& end, Data data) {
  uint64_t total = 0;
  for (;;) {
    // Image data is nearly all sub-blocks that lie, with the length byte
    // after them, among the bytes delivered: those are passed over here,
    // without a call per sub-block, and never reach the end of the file.
    // The last sub-block of a chain or of a buffer takes the path below.
    while (reader.Pos < reader.NumRead) {
      size_t length = reader.ReadBuffer[reader.Pos];
      if (length == 0 || reader.Pos + 1 + length >= reader.NumRead) break;
      data.Whole(reader.ReadBuffer + reader.Pos + 1, length, Offset(reader) + 1);
      reader.Pos += 1 + length;
      total += length;
    }
    data.EndOfRun();
    uint8_t length = NextByte(reader);
    data.Rest(reader, length);
    total += length;
    if (length == 0 || AtEnd(reader)) {
      end = EndOfChain(reader, length);
      return total;
    }
  }
}

}  // namespace

uint64_t SkipSubBlocks(ByteReader& reader, ChainEnd& end) {
  return WalkSubBlocks(reader, end, PassOver{});
}

uint64_t CheckSubBlocks(ByteReader& reader, ChainEnd& end, LzwCheck& check) {
  return WalkSubBlocks(reader, end, FeedChecker{check});
}

uint64_t CopySubBlocks(ByteReader& reader, ChainEnd& end, ChainCopy& copy) {
  return WalkSubBlocks(reader, end, CopyChain{copy});
}

void FeedCopiedChain(const uint8_t* bytes, size_t size, uint64_t base,
                     LzwCheck& check) {
  size_t pos = 0;
  while (pos < size) {
    size_t length = bytes[pos++];
    if (length == 0) return;
    size_t present = std::min(length, size - pos);
    if (present > 0) FeedLzwCheck(check, bytes + pos, present, base + pos);
    pos += present;
  }
}

uint64_t SkipSubBlocks(ByteReader& reader) {
  ChainEnd end;
  return SkipSubBlocks(reader, end);
}

uint8_t SkipExtension(ByteReader& reader) {
  uint8_t functionCode = NextByte(reader);
  SkipSubBlocks(reader);
  return functionCode;
}

ChainEnd ReadSubBlocks(ByteReader& reader, std::string& kept, size_t keep,
                       uint8_t* firstLengths) {
  firstLengths[0] = firstLengths[1] = 0;
  for (unsigned block = 0;; ++block) {
    uint8_t length = NextByte(reader);
    if (block < 2) firstLengths[block] = length;
    size_t copy = std::min<size_t>(length, keep - kept.size());
    size_t copied = 0;
    // Bytes past the end read as 0; none of them is kept.
    for (; copied < copy && !AtEnd(reader); ++copied) {
      kept.push_back(static_cast<char>(NextByte(reader)));
    }
    SkipBytes(reader, length - copied);
    if (length == 0 || AtEnd(reader)) return EndOfChain(reader, length);
  }
}

namespace {

bool IsLoopingApplication(const std::string& identifier) {
  return identifier == "NETSCAPE2.0" || identifier == "ANIMEXTS1.0";
}

void TakeControl(ExtensionFacts& ext, const std::string& data,
                 const uint8_t* lengths) {
  if (lengths[0] < 4 || data.size() < 4) return;
  uint8_t packed = static_cast<uint8_t>(data[0]);
  ext.Control.Present = true;
  ext.Control.Disposal = static_cast<uint8_t>((packed >> 2) & 7);
  ext.Control.DelayCs = static_cast<uint16_t>(
      static_cast<uint8_t>(data[1]) | static_cast<uint8_t>(data[2]) << 8);
  if ((packed & 1) != 0) ext.Control.TransparentIndex = static_cast<uint8_t>(data[3]);
}

// The identifier is the first sub-block; a looping extension's second
// sub-block is 1 and the count as a word.
void TakeApplication(ExtensionFacts& ext, const std::string& data,
                     const uint8_t* lengths) {
  ext.Application = data.substr(0, std::min<size_t>(lengths[0], 11));
  if (lengths[0] == 11 && lengths[1] == 3 && data.size() == 14 &&
      data[11] == 1 && IsLoopingApplication(ext.Application)) {
    ext.LoopCount = static_cast<uint8_t>(data[12]) |
                    static_cast<uint8_t>(data[13]) << 8;
  }
}

}  // namespace

ExtensionFacts ReadExtension(ByteReader& reader) {
  ExtensionFacts ext;
  ext.Label = NextByte(reader);
  size_t keep = 0;
  if (ext.Label == ControlLabel) keep = 4;
  if (ext.Label == ApplicationLabel) keep = 14;
  if (ext.Label == CommentLabel) keep = CommentTextLimit + 1;
  std::string data;
  uint8_t lengths[2];
  ChainEnd end = ReadSubBlocks(reader, data, keep, lengths);
  ext.Terminated = end.Terminated;
  if (ext.Label == ControlLabel) TakeControl(ext, data, lengths);
  if (ext.Label == ApplicationLabel) TakeApplication(ext, data, lengths);
  if (ext.Label == CommentLabel) {
    ext.TextTruncated = data.size() > CommentTextLimit;
    if (ext.TextTruncated) data.resize(CommentTextLimit);
    ext.Text = std::move(data);
  }
  return ext;
}
