#include "drawn_animation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

uint8_t& At(IndexImage& image, int x, int y) {
  return image.Pixels[size_t(y) * image.Width + size_t(x)];
}

// The part of the rectangle that lies on the image, as [x0, x1) by [y0, y1).
struct Span {
  int X0, Y0, X1, Y1;
};

Span Clip(const IndexImage& image, int left, int top, int width, int height) {
  return {std::max(0, left), std::max(0, top),
          std::min(int{image.Width}, left + width),
          std::min(int{image.Height}, top + height)};
}

void Box(IndexImage& image, int left, int top, int width, int height,
         uint8_t colour) {
  Span span = Clip(image, left, top, width, height);
  for (int y = span.Y0; y < span.Y1; ++y)
    for (int x = span.X0; x < span.X1; ++x) At(image, x, y) = colour;
}

void Disc(IndexImage& image, int cx, int cy, int radius, uint8_t colour) {
  Span span = Clip(image, cx - radius, cy - radius, 2 * radius + 1, 2 * radius + 1);
  for (int y = span.Y0; y < span.Y1; ++y)
    for (int x = span.X0; x < span.X1; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
        At(image, x, y) = colour;
}

// From `from` at the left edge to `to` at the right, through the 4 by 4
// ordered dither matrix.
void Dither(IndexImage& image, int left, int top, int width, int height,
            uint8_t from, uint8_t to) {
  static const int Matrix[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Span span = Clip(image, left, top, width, height);
  for (int y = span.Y0; y < span.Y1; ++y)
    for (int x = span.X0; x < span.X1; ++x)
      At(image, x, y) = Matrix[y & 3][x & 3] < (x - left) * 16 / width ? to : from;
}

// The frames of corpus (e): a drawn scene rather than noise, so that the
// LZW strings are long (about 22 pixels a byte of image data, where noise
// gives 0.7): a sky of bands shading down the screen, flat ground, a sun,
// two boxes and a ball that move from frame to frame, and a strip of
// ordered dither where one colour shades into the next.
void DrawScene(IndexImage& image, int frame, int seed) {
  const int w = image.Width;
  const int h = image.Height;
  const int ground = h * 3 / 4;
  for (int y = 0; y < h; ++y)
    Box(image, 0, y, w, 1, y < ground ? uint8_t(16 + y * 120 / ground) : uint8_t(200));
  Disc(image, (w / 5 + frame * 3 + seed * 37) % w, h / 5, h / 10, 250);
  Box(image, (frame * 5 + seed * 53) % w - 60, ground - 80, 120, 80, 180);
  Box(image, w - (frame * 4 + seed * 29) % w, ground - 40, 60, 40, 170);
  Dither(image, frame * 2 % w, ground + 10, 200, 40, 200, 210);
  Disc(image, w / 2 + frame % 40 - 20, ground + frame % 20, 30, 230);
}

}  // namespace

GifBytes DrawnAnimation(int seed) {
  IndexImage frame;
  frame.Width = 640;
  frame.Height = 360;
  frame.Bits = 8;
  frame.Pixels.resize(size_t{frame.Width} * frame.Height);

  GifBytes gif;
  Header(gif, "89a", frame.Width, frame.Height, ScreenPacked(true, 8));
  ColourTable(gif, 256);
  NetscapeLoop(gif, 0);
  for (int f = 0; f < 100; ++f) {
    DrawScene(frame, f, seed);
    GraphicControl(gif, 4);
    Image(gif, frame);
  }
  Trailer(gif);
  return gif;
}

