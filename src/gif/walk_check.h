#pragma once
// What the walk finds with --check: each image's data decoded by the LZW
// checker as it is passed over, the image's descriptor against the screen
// and the colour tables, and what a file holds beyond its images. The
// findings go to the report as its own plain facts (report/check_facts.h).

#include <cstdint>

#include "gif/byte_reader.h"
#include "gif/gif_records.h"
#include "gif/lzw_check.h"
#include "platform/run_io.h"
#include "report/check_facts.h"
#include "report/gif_facts.h"

// The one checker of a run, allocated once through the services when the
// run checks; without memory for it the run ends as a fatal failure.
LzwCheck* AllocateLzwCheck(RunIo& io);
void ReleaseLzwCheck(RunIo& io, LzwCheck*& check);

// What the walk gathers of one file beyond its images' own findings.
struct FileFindings {
  FileCheck Check;  // the counts include the images'
  uint64_t StrayBytes = 0;
  uint64_t FirstStray = 0;
  uint64_t Images = 0;  // checked, a separator that is the last byte included
};

// Where the image's bytes lie, and whether its descriptor and minimum code
// size are whole in the file.
struct ImagePlaces {
  uint64_t Separator = 0;  // of its ','
  uint64_t CodeSize = 0;   // of its minimum code size byte
  bool DescriptorWhole = true;
};

// The image whose descriptor and minimum code size the walk has read:
// its chain of sub-blocks, every data byte fed to the checker. Fills
// facts.Check and adds its counts to the file's; returns the chain's data
// bytes, as SkipSubBlocks does.
uint64_t CheckImage(ByteReader& reader, ChainEnd& end, LzwCheck& check,
                    GifFacts& facts, const ImagePlaces& at, FileFindings& file);

// CheckImage in three steps, for an image whose data the walk hands to
// another thread, or copies before it checks it: the start takes the
// descriptor's findings and starts the checker; the data goes to the
// checker (CheckSubBlocks, FeedCopiedChain); the end takes the checker's
// result, the chain terminated or not, with the file's size as the walk
// knew it at the chain's end. Neither touches the file's findings, which
// CountImageCheck adds to, in any order, before the file's end.
void StartImageCheck(ImageCheck& image, LzwCheck& check, const GifFacts& facts,
                     const ImagePlaces& at);
void EndImageCheck(ImageCheck& image, LzwCheck& check, bool terminated,
                   uint64_t fileSize);
void CountImageCheck(FileFindings& file, const ImageCheck& image);

// The image that an image separator begins when it is the file's last
// byte: the file holds no byte of it, so its check is that of an image
// whose descriptor the end of the file cuts. Fills facts.Check and adds
// its counts to the file's.
void CheckSeparatorAtEnd(GifFacts& facts, uint64_t fileSize, FileFindings& file);

// A byte where a block should begin; the file's finding names the first.
void NoteStrayByte(FileFindings& file, uint64_t offset);

// The file's own findings once its walk is over: its stray bytes, where
// it ends before its first image, and its trailer, missing, after no image
// or followed by more bytes.
void EndFileCheck(FileFindings& file, const GifFacts& facts, uint64_t fileSize);

// A file without the GIF signature, told from the first bytes the reader
// delivered.
FileCheck NonGifCheck(const ByteReader& reader);
