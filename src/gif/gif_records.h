#pragma once
// The GIF records the report needs, read into the file's GifFacts.

#include <cstdint>

#include "gif/byte_reader.h"
#include "report/gif_facts.h"

// Each reader starts where its record starts; the introducers '!' and ','
// are the walk's. None of them tests the data: a file is what IsGif says.

// Signature, version, logical screen descriptor and global colour table,
// read from every listed file; the bytes a short file lacks read as 0.
void ReadHeader(ByteReader& reader, GifFacts& facts);
bool IsGif(const GifFacts& facts);
// Counts the image and leaves the stream at the LZW minimum code size.
void ReadImageDescriptor(ByteReader& reader, GifFacts& facts);
// The sum of the length bytes of a chain, up to its 0 length byte or the
// end of the file (a cut sub-block counts in full).
uint64_t SkipSubBlocks(ByteReader& reader);
// Function code and chain; returns the function code.
uint8_t SkipExtension(ByteReader& reader);
