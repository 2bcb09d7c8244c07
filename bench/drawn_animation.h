#pragma once
// The animations of corpus (e), which the microbenchmark takes too: drawn
// scenes rather than noise, with LZW strings as long as drawn clips have,
// where a decoder's time goes into the pixels and a checker's into the
// codes.

#include "gif_writer.h"

// 640 by 360 (a common size for a short clip), 100 full frames, looped;
// each seed has its own motion. The same bytes for the same seed.
GifBytes DrawnAnimation(int seed);
