#pragma once
// The small file that the tests of cuts around an image separator share,
// so that the table of offsets and the comparison with giflib cut the same
// bytes.

#include <cstddef>
#include <string>

#include "gif_writer.h"

// The header, a global table of 2 entries and a graphic control, then the
// image: its separator at TwoByTwoSeparator, its descriptor, its data and
// the trailer.
constexpr size_t TwoByTwoSeparator = 27;

// A 2 x 2 image of 1 bit, the writer's smallest animation of one frame.
inline std::string TwoByTwoGif() {
  AnimationOptions options;
  options.Width = 2;
  options.Height = 2;
  options.Frames = 1;
  options.Bits = 1;
  options.Loop = -1;
  return Animation(options).Data;
}
