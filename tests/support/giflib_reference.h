#pragma once
// giflib's reading of a GIF file held in memory, image by image: how many
// pixels DGifGetLine gave and whether, and how, it failed. For the tests
// alone; without giflib at build time Available is false.

#include <cstdint>
#include <string>
#include <vector>

struct GiflibImage {
  uint64_t Expected = 0;
  // Pixels of the calls that succeeded, one pixel a call, so that the count
  // is exact where decoding fails.
  uint64_t Pixels = 0;
  bool Failed = false;
  bool FailedAtDescriptor = false;  // DGifGetImageDesc itself failed
  int Error = 0;                    // giflib's D_GIF_ERR_ code
};

struct GiflibFile {
  bool Available = false;
  bool Opened = false;
  int OpenError = 0;
  // Up to and including the first image that failed; giflib reads no
  // further after a failure.
  std::vector<GiflibImage> Images;
  // How the reading of the blocks ended: at the trailer, or with giflib's
  // error where DGifGetRecordType or an extension failed (0 at an image).
  bool Trailer = false;
  int RecordError = 0;
};

GiflibFile DecodeWithGiflib(const std::string& file);

// What DGifSlurp, giflib's reading of a whole file at once, makes of it:
// refused or not, and giflib's error (the open's where that failed).
struct GiflibSlurp {
  bool Available = false;
  bool Refused = false;
  int Error = 0;
};
GiflibSlurp SlurpWithGiflib(const std::string& file);
// giflib's text for an error code.
std::string GiflibErrorText(int error);
// D_GIF_ERR_EOF_TOO_SOON: an end code before the last pixel.
bool GiflibEndCodeTooSoon(int error);
// D_GIF_ERR_NO_IMAG_DSCR: DGifSlurp's refusal of a file without an image.
bool GiflibNoImage(int error);
