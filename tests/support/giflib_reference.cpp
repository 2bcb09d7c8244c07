/*
 * Runs giflib over a GIF held in a string and records how far it gets. One path walks the records
 * and decodes images pixel by pixel, the other hands the whole file to DGifSlurp. Both read
 * through ReadMemory, whose position lives in a local of the calling function. Without
 * TROVIK_GIFLIB the same functions return default results and leave Available unset.
 */
#include "support/giflib_reference.h"

#ifdef TROVIK_GIFLIB

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// The string is borrowed and must outlive the giflib handle that reads it.
struct MemoryInput {
  const std::string* File = nullptr;
  size_t Pos = 0;
};

// Near the end it returns fewer bytes than wanted, then 0, which giflib takes as a failed read. A
// negative count becomes 0 before the cast, which would otherwise make it huge.
int ReadMemory(GifFileType* gif, GifByteType* into, int wanted) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  size_t left = input->File->size() - input->Pos;
  size_t count = std::min(left, static_cast<size_t>(std::max(wanted, 0)));
  std::memcpy(into, input->File->data() + input->Pos, count);
  input->Pos += count;
  return static_cast<int>(count);
}

// Decodes the image whose descriptor giflib has just read.
GiflibImage DecodeImage(GifFileType* gif) {
  GiflibImage image;
  // Widened before multiplying: 65535 by 65535 is 4294836225, too large for a 32-bit int.
  image.Expected = uint64_t(gif->Image.Width) * uint64_t(gif->Image.Height);
  // With no pixel to ask for, the data blocks are read through here up to the null block; left
  // unread, they would be taken for the next record.
  if (image.Expected == 0) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) {
      image.Failed = true;
    } else {
      while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) {
          image.Failed = true;
          break;
        }
      }
    }
    if (image.Failed) image.Error = gif->Error;
    return image;
  }
  GifPixelType pixel = 0;
  // One pixel per call makes Pixels exact: an error on the fourth pixel of a 2 by 2 image leaves 3
  // of 4.
  for (uint64_t i = 0; i < image.Expected; ++i) {
    if (DGifGetLine(gif, &pixel, 1) == GIF_ERROR) {
      image.Failed = true;
      image.Error = gif->Error;
      break;
    }
    ++image.Pixels;
  }
  return image;
}

bool SkipExtension(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  while (block != nullptr)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

}  // namespace

GiflibFile DecodeWithGiflib(const std::string& file) {
  GiflibFile result;
  result.Available = true;
  MemoryInput input;
  input.File = &file;
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadMemory, &error);
  if (gif == nullptr) {
    result.OpenError = error;
    return result;
  }
  result.Opened = true;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      result.RecordError = gif->Error;
      break;
    }
    if (type == TERMINATE_RECORD_TYPE) {
      result.Trailer = true;
      break;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      if (!SkipExtension(gif)) {
        result.RecordError = gif->Error;
        break;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) break;
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      GiflibImage image;
      image.Failed = true;
      image.FailedAtDescriptor = true;
      image.Error = gif->Error;
      result.Images.push_back(image);
      break;
    }
    result.Images.push_back(DecodeImage(gif));
    // After a failure the input need not stand at the start of a record.
    if (result.Images.back().Failed) break;
  }
  // Closing frees gif, so its Error has to be copied before this.
  DGifCloseFile(gif, &error);
  return result;
}

GiflibSlurp SlurpWithGiflib(const std::string& file) {
  GiflibSlurp result;
  result.Available = true;
  MemoryInput input;
  input.File = &file;
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadMemory, &error);
  if (gif == nullptr) {
    result.Refused = true;
    result.Error = error;
    return result;
  }
  if (DGifSlurp(gif) == GIF_ERROR) {
    result.Refused = true;
    result.Error = gif->Error;
  }
  DGifCloseFile(gif, &error);
  return result;
}

std::string GiflibErrorText(int error) {
  // The text is null for a code giflib does not know.
  const char* text = GifErrorString(error);
  return std::to_string(error) + " " + (text ? text : "(no text)");
}

bool GiflibEndCodeTooSoon(int error) { return error == D_GIF_ERR_EOF_TOO_SOON; }
bool GiflibNoImage(int error) { return error == D_GIF_ERR_NO_IMAG_DSCR; }

#else

GiflibFile DecodeWithGiflib(const std::string&) { return GiflibFile{}; }
GiflibSlurp SlurpWithGiflib(const std::string&) { return GiflibSlurp{}; }
std::string GiflibErrorText(int error) { return std::to_string(error); }
bool GiflibEndCodeTooSoon(int) { return false; }
bool GiflibNoImage(int) { return false; }

#endif
