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
};

GiflibFile DecodeWithGiflib(const std::string& file);
// giflib's text for an error code.
std::string GiflibErrorText(int error);
// D_GIF_ERR_EOF_TOO_SOON: an end code before the last pixel.
bool GiflibEndCodeTooSoon(int error);
