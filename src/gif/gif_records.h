#pragma once
// The GIF records the report needs, read into the file's GifFacts.

#include <cstdint>
#include <string>

#include "gif/byte_reader.h"
#include "gif/lzw_check.h"
#include "report/gif_facts.h"

// Each reader starts where its record starts; the introducers '!' and ','
// are the walk's. None of them tests the data: a file is what IsGif says.

// Signature, version, logical screen descriptor and global colour table,
// read from every listed file; the bytes a short file lacks read as 0.
void ReadHeader(ByteReader& reader, GifFacts& facts);
bool IsGif(const GifFacts& facts);
// Counts the image and leaves the stream at the LZW minimum code size.
void ReadImageDescriptor(ByteReader& reader, GifFacts& facts);

// How a chain of sub-blocks ended.
struct ChainEnd {
  bool Terminated = false;  // by its 0 length byte, inside the file
  uint64_t Missing = 0;     // data bytes its length bytes promise past the end
};

// The sum of the length bytes of a chain, up to its 0 length byte or the
// end of the file (a cut sub-block counts in full).
uint64_t SkipSubBlocks(ByteReader& reader);
uint64_t SkipSubBlocks(ByteReader& reader, ChainEnd& end);
// The same walk over an image's chain, feeding every data byte the file
// holds to the checker where it lies in the read buffer; only --check
// takes this path, so that the other stays as fast as it was.
uint64_t CheckSubBlocks(ByteReader& reader, ChainEnd& end, LzwCheck& check);
// Where the walk copies an image's chain for a check on another thread:
// its length and data bytes as the file holds them, from Base on, up to
// Room bytes. A chain that does not fit is fed to a checker instead, from
// the byte where it stopped fitting: OnSpill is called once there, and
// must leave Spill fed with what was copied so far.
struct ChainCopy {
  uint8_t* Bytes = nullptr;
  size_t Room = 0;
  size_t Size = 0;
  uint64_t Base = 0;  // the file offset of Bytes[0]
  LzwCheck* Spill = nullptr;
  void (*OnSpill)(void* context) = nullptr;
  void* Context = nullptr;
  bool Spilled = false;
};
// The walk over an image's chain, copying it (above); the sum of its
// length bytes, as SkipSubBlocks.
uint64_t CopySubBlocks(ByteReader& reader, ChainEnd& end, ChainCopy& copy);
// Feeds the checker a copied chain's data bytes, each with its offset in
// the file, as CheckSubBlocks fed them.
void FeedCopiedChain(const uint8_t* bytes, size_t size, uint64_t base,
                     LzwCheck& check);
// Function code and chain; returns the function code.
uint8_t SkipExtension(ByteReader& reader);

// A chain whose first `keep` data bytes are appended to `kept`, the bytes
// past the end of the file excepted; firstLengths receives the length bytes
// of its first two sub-blocks (0 where there is none).
ChainEnd ReadSubBlocks(ByteReader& reader, std::string& kept, size_t keep,
                       uint8_t* firstLengths);
// Function code and chain, with what the report shows of a graphic
// control, an application extension (its identifier, a loop count) and a
// comment (its text up to CommentTextLimit bytes). Offset is the caller's.
ExtensionFacts ReadExtension(ByteReader& reader);
