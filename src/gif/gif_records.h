#pragma once
// The GIF records the report needs, and what the readers found in them.

#include <cstdint>

struct RunContext;

struct ScanState {
  uint8_t Signature[3] = {0, 0, 0};
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  bool GlobalMap = false;
  uint8_t BitsPerPixel = 0;
  uint64_t ImageCount = 0;
  uint16_t ImageLeft = 0;
  uint16_t ImageTop = 0;
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  bool Interlaced = false;
  bool LocalMap = false;
  uint64_t ImageLZW = 0;
  uint64_t FileLZW = 0;
};

void ReadHeader(RunContext& run);
bool IsGif(const ScanState& scan);
void ReadImageDescriptor(RunContext& run);
uint64_t SkipSubBlocks(RunContext& run);
void SkipExtension(RunContext& run);
void ReportExtension(RunContext& run, uint8_t functionCode);
