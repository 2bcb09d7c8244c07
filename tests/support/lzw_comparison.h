#pragma once
// The LZW checker's answers set beside giflib's, for the checker's own
// comparison and for the program's: the samples (real files, the
// project's generated files and mutants of both), what agreeing means, and
// the only disagreements allowed, whose reasons the manual page gives too.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gif/lzw_check.h"
#include "support/giflib_reference.h"
#include "support/image_data.h"

#define NO_GIFLIB "giflib is not installed (libgif-dev: tools/install-deps test)"
#define NO_SHARED_GIFS                                                      \
  "no shared GIF files in " TROVIK_SHARED_GIFS                              \
  ": configure with -DTROVIK_SHARED_GIFS=DIR, a folder of real GIF files; " \
  "see README.md"

struct Sample {
  std::string Name;
  std::string Bytes;
};

// The .gif files below TROVIK_SHARED_GIFS by name; none where it is absent.
std::vector<Sample> SharedSamples();
// Generated images: animations, interlacing, full and deferred-clear
// tables, long strings, no leading clear, no end code, small sub-blocks,
// and hand-picked code streams for every boundary the manual page names.
std::vector<Sample> GeneratedSamples();
// Up to `most` of each: cuts from the first image's minimum code size on,
// single flipped bits in the image data, and the first sub-blocks' length
// bytes shortened, lengthened and made 0.
std::vector<Sample> Mutants(const Sample& base, size_t most);

struct Comparison {
  const ImageData& Image;
  const LzwResult& Checker;
  const GiflibImage& Giflib;
};

// The pixels drawn (superfluous ones are never drawn), whether the image
// failed, and whether an end code came before the last pixel.
bool Agree(const Comparison& c);
bool HasFinding(const LzwResult& result, LzwFindingKind kind, LzwSeverity severity);
uint64_t DrawnPixels(const LzwResult& result);

// Every way the checker may answer otherwise than giflib, and why.
struct AllowedDisagreement {
  const char* Key;
  const char* Reason;
  bool (*Applies)(const Comparison&);
};
extern const AllowedDisagreement AllowedDisagreements[3];
// The first entry that allows the disagreement, or null.
const AllowedDisagreement* AllowedFor(const Comparison& c);

// A sub-block that the end of the file cuts is a separate matter: giflib
// drops it whole, the checker (like the browsers' decoders, which draw
// what has come) decodes the bytes of it that are there.
extern const char* const PartialSubBlockReason;

// What a comparison met: the images compared, and each allowed
// disagreement's uses.
struct Tally {
  size_t Images = 0;
  std::map<std::string, size_t> Allowed;
};
// "N images; K x KEY; ...".
std::string Uses(const Tally& tally);

// Each sample, then each of its mutants (up to `mutantsEach` of a kind),
// compared by `compare` with one checker for all.
void CompareAll(const std::vector<Sample>& samples, size_t mutantsEach, Tally& tally,
                void (*compare)(const Sample&, LzwCheck&, Tally&));

// Both answers on one line, for a failure's message.
std::string Answer(const LzwResult& checker, const GiflibImage& giflib);

// `count` pseudo-random indexes below 2^bits, drawn from `seed` alone.
std::vector<uint8_t> Noise(size_t count, int bits, uint32_t seed);
