/*
 * Builds GIF samples in memory, makes damaged copies of them, and judges whether the checker and
 * giflib answered alike about one image. Samples are read from a folder or put together here from
 * fixed options and seeds, so a generated sample has the same bytes in every run. CompareAll hands
 * each sample and then its mutants to the caller's function, with one checker and one tally for
 * them all. For one image's pair of answers, Agree says whether they match, and AllowedFor finds
 * the table entry that excuses a pair that does not.
 */
#include "support/lzw_comparison.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "gif_writer.h"

namespace fs = std::filesystem;

// Kind and severity have to match in the same entry: the right kind at another severity does not
// count.
bool HasFinding(const LzwResult& result, LzwFindingKind kind, LzwSeverity severity) {
  for (unsigned i = 0; i < result.FindingCount; ++i)
    if (result.Findings[i].Kind == kind && result.Findings[i].Severity == severity)
      return true;
  return false;
}

// Capped at the image's size, so Pixels 4 with Expected 2 gives 2, and superfluous pixels alone
// never make the two answers differ.
uint64_t DrawnPixels(const LzwResult& result) {
  return std::min(result.Pixels, result.Expected);
}

namespace {

// An end code after the last pixel is the normal finish, so EndCode alone is not enough.
bool EarlyEndCode(const LzwResult& result) {
  return result.EndCode && result.Pixels < result.Expected;
}

}  // namespace

// Failure is compared as yes or no. Of giflib's error codes only the early end code is told apart,
// so an image that fails in both for two other reasons still counts as agreement.
bool Agree(const Comparison& c) {
  return DrawnPixels(c.Checker) == c.Giflib.Pixels &&
         c.Checker.Failed == c.Giflib.Failed &&
         EarlyEndCode(c.Checker) == GiflibEndCodeTooSoon(c.Giflib.Error);
}

// The header repeats the 3 in its extern declaration, so a new entry means changing both. The
// conditions capture nothing, which is what lets them convert to the plain function pointer
// Applies.
const AllowedDisagreement AllowedDisagreements[3] = {
    {"minimum code size 9 to 11",
     "giflib refuses a minimum code size above 8 before it reads a code; the "
     "browsers' decoders, and the checker, decode 9 to 11, whose codes still "
     "fit in 12 bits",
     [](const Comparison& c) {
       // FailedAtDescriptor limits this to a refusal before any code was read; a failure at a
       // later pixel with the same code size is not excused here.
       return c.Image.MinCodeSize >= 9 && c.Image.MinCodeSize <= 11 &&
              c.Giflib.FailedAtDescriptor;
     }},
    {"code beyond the table",
     "giflib takes a code beyond the next free table entry, when a code came "
     "before it, as if it were that entry, with a made-up last index, and "
     "decodes on; the checker stops there with an error, as the browsers' "
     "decoders do",
     [](const Comparison& c) {
       // Excuses giflib only for being level or ahead. If it gave fewer pixels than the checker
       // drew, the disagreement stands.
       return HasFinding(c.Checker, LzwFindingKind::CodeBeyondTable,
                         LzwSeverity::Error) &&
              c.Giflib.Pixels >= DrawnPixels(c.Checker);
     }},
    {"sub-blocks cut after the last pixel",
     "giflib reads the rest of an image's sub-blocks in the call that gives "
     "its last pixel, so a chain that the end of the file cuts after every "
     "pixel came fails that call; the checker has every pixel and leaves the "
     "cut chain to the file's findings",
     [](const Comparison& c) {
       // Pixels are counted one a call, so when the call for the last pixel fails, giflib's count
       // is one short. Hence the + 1: of 100 expected pixels 99 are accepted, 98 are not.
       return c.Image.CutByEndOfFile && !c.Checker.Failed &&
              c.Checker.Pixels >= c.Checker.Expected && c.Giflib.Failed &&
              c.Giflib.Pixels + 1 >= c.Checker.Expected;
     }},
};

// Does not ask whether the answers differ at all, and an entry may apply to a pair that agrees, so
// the result means something only once Agree has said no.
const AllowedDisagreement* AllowedFor(const Comparison& c) {
  for (const AllowedDisagreement& a : AllowedDisagreements)
    if (a.Applies(c)) return &a;
  return nullptr;
}

const char* const PartialSubBlockReason =
    "giflib drops a sub-block that the end of the file cuts; the checker "
    "counts the pixels of the bytes of it that are there, so it may count "
    "more";

std::string Answer(const LzwResult& checker, const GiflibImage& giflib) {
  return "checker: " + Describe(checker) + " | giflib: " +
         std::to_string(giflib.Pixels) + "/" + std::to_string(giflib.Expected) +
         " pixels" +
         (giflib.Failed ? ", failed: " + GiflibErrorText(giflib.Error) : "");
}

// The map keeps its keys sorted, so equal tallies give equal text whatever order the images came
// in, such as "12 images; 3 x code beyond the table;".
std::string Uses(const Tally& tally) {
  std::string text = std::to_string(tally.Images) + " images;";
  for (const auto& [key, count] : tally.Allowed)
    text += " " + std::to_string(count) + " x " + key + ";";
  return text;
}

void CompareAll(const std::vector<Sample>& samples, size_t mutantsEach, Tally& tally,
                void (*compare)(const Sample&, LzwCheck&, Tally&)) {
  // Shared by all samples and mutants, so an answer that depended on state left by an earlier
  // image could show up as a disagreement.
  auto check = std::make_unique<LzwCheck>();
  for (const Sample& sample : samples) {
    compare(sample, *check, tally);
    // The mutants live only as long as this loop, so no more than one sample's copies are in
    // memory at a time.
    for (const Sample& mutant : Mutants(sample, mutantsEach)) compare(mutant, *check, tally);
  }
}

namespace {

std::string ReadWhole(const fs::path& path) {
  // Binary mode and the stream buffer iterator keep every byte, white space included. A file that
  // cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One image with the given LZW bytes, on a screen with a
// table of 256 entries.
Sample RawImage(const std::string& name, unsigned width, unsigned height,
                uint8_t minCodeSize, const std::string& lzw, size_t blockSize = 255) {
  GifBytes gif;
  Header(gif, "89a", static_cast<uint16_t>(width), static_cast<uint16_t>(height),
         ScreenPacked(true, 8));
  ColourTable(gif, 256);
  ImageDescriptor(gif, 0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0);
  // Written as given, without a check, so that a sample can carry a size such as 12. The bytes in
  // lzw must already be packed for it.
  Byte(gif, minCodeSize);
  DataChain(gif, lzw, blockSize);
  Trailer(gif);
  return {name, gif.Data};
}

// The one minCodeSize goes both to the encoder and into the file, so the two cannot differ. The
// caller must pass width * height pixels, as 300 x 200 goes with 60000 below.
Sample Encoded(const std::string& name, unsigned width, unsigned height,
               const std::vector<uint8_t>& pixels, int minCodeSize,
               const LzwOptions& options, size_t blockSize = 255) {
  return RawImage(name, width, height, static_cast<uint8_t>(minCodeSize),
                  LzwEncode(pixels.data(), pixels.size(), minCodeSize, options),
                  blockSize);
}

}  // namespace

std::vector<Sample> SharedSamples() {
  std::vector<Sample> samples;
  std::error_code error;
  // The overload with an error code turns a missing folder into an empty answer, where the other
  // would throw.
  if (!fs::is_directory(TROVIK_SHARED_GIFS, error)) return samples;
  for (const auto& entry : fs::recursive_directory_iterator(TROVIK_SHARED_GIFS)) {
    if (entry.is_regular_file() && entry.path().extension() == ".gif")
      samples.push_back({entry.path().lexically_relative(TROVIK_SHARED_GIFS).string(),
                         ReadWhole(entry.path())});
  }
  // Directory iteration has no fixed order; sorting by name makes runs over the same folder
  // comparable.
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.Name < b.Name; });
  return samples;
}

std::vector<Sample> GeneratedSamples() {
  std::vector<Sample> samples;
  AnimationOptions animation;
  animation.Frames = 4;
  samples.push_back({"animation 8-bit", Animation(animation).Data});
  // The same options go on being used: Frames is still 4 here, and only what is set below changes.
  animation.Bits = 2;
  animation.LocalTables = true;
  animation.Width = 37;
  animation.Height = 23;
  samples.push_back({"animation 2-bit local tables", Animation(animation).Data});
  {
    GifBytes gif;
    Header(gif, "89a", 40, 30, ScreenPacked(true, 1));
    ColourTable(gif, 2);
    IndexImage image;
    image.Width = 40;
    image.Height = 30;
    image.Bits = 1;
    image.Interlaced = true;
    // 40 x 30 = 1200 indexes of one bit, to fit the table of two colours.
    image.Pixels = Noise(1200, 1, 9);
    Image(gif, image);
    Trailer(gif);
    samples.push_back({"interlaced 1-bit", gif.Data});
  }
  // Each of the other three sets differs from this one in a single switch. Pairs below with the
  // same noise seed encode the same pixels, so only that switch tells them apart.
  LzwOptions plain;
  LzwOptions deferred;
  deferred.ClearWhenFull = false;
  LzwOptions noClear;
  noClear.LeadingClear = false;
  LzwOptions noEnd;
  noEnd.EndCode = false;
  samples.push_back(Encoded("noise, full tables", 300, 200, Noise(60000, 8, 2), 8, plain));
  samples.push_back(Encoded("noise, deferred clear", 300, 200, Noise(60000, 8, 2), 8, deferred));
  samples.push_back(Encoded("3-bit noise, deferred clear", 300, 200, Noise(60000, 3, 4), 3, deferred));
  // One repeated index lets each LZW string be a pixel longer than the one before: 353 greedy
  // codes cover 1 + 2 + ... + 353 = 62481 of the 62500 pixels.
  std::vector<uint8_t> flat(250 * 250, 5);
  samples.push_back(Encoded("flat, long strings", 250, 250, flat, 8, plain));
  samples.push_back(Encoded("flat, deferred clear", 250, 250, flat, 8, deferred));
  samples.push_back(Encoded("no leading clear", 50, 40, Noise(2000, 8, 6), 8, noClear));
  samples.push_back(Encoded("no end code", 50, 40, Noise(2000, 8, 6), 8, noEnd));
  samples.push_back(Encoded("small sub-blocks", 50, 40, Noise(2000, 4, 8), 4, plain, 7));

  // Hand-picked codes, minimum code size 8: clear 256, end 257, first free 258.
  struct Codes {
    const char* Name;
    unsigned Width;
    uint8_t MinCodeSize;
    std::vector<uint16_t> Stream;
  };
  // Width is the number of pixels the stream is meant for, the height being 1. In KwKwK, 3 gives
  // one pixel and 258, the next free entry, gives 3 3, three in all. In the superfluous case 258
  // is the string 1 2, so four pixels come for a width of 2. Code size 0 has clear 1, end 2 and
  // first free 3, so 0, 0 and 3 give four pixels.
  const Codes codes[] = {
      {"KwKwK", 3, 8, {256, 3, 258, 257}},
      {"code beyond the table", 6, 8, {256, 3, 4, 300, 5, 257}},
      {"code beyond the table after a clear", 6, 8, {256, 3, 256, 258, 257}},
      {"early end code", 9, 8, {256, 3, 4, 257, 5, 6}},
      {"consecutive clears", 3, 8, {256, 256, 1, 256, 256, 2, 3, 257}},
      {"data after the end code", 2, 8, {256, 1, 2, 257, 9, 9, 9, 9}},
      {"superfluous pixels", 2, 8, {256, 1, 2, 258, 257}},
      {"no clear at all", 3, 8, {1, 2, 3, 257}},
      {"minimum code size 0", 4, 0, {1, 0, 0, 3, 2}},
      {"minimum code size 1", 6, 1, {2, 1, 0, 4, 5, 3}},
      {"minimum code size 9", 3, 9, {512, 1, 2, 3, 513}},
      {"minimum code size 11", 3, 11, {2048, 1, 2050, 2049}},
  };
  for (const Codes& c : codes)
    samples.push_back(RawImage(c.Name, c.Width, 1, c.MinCodeSize, LzwCodes(c.Stream, c.MinCodeSize)));
  // The table's last entry (4095) added by a KwKwK code, the full table
  // used on, then a clear and a KwKwK code: after 3838 literals of code
  // size 8, or 2046 of code size 11 (12-bit codes from the first), 4095 is
  // the next free entry.
  for (const auto& [minCodeSize, literals] : {std::pair<uint8_t, unsigned>{8, 3838}, {11, 2046}}) {
    const uint16_t clear = static_cast<uint16_t>(1u << minCodeSize);
    std::vector<uint16_t> stream{clear};
    stream.insert(stream.end(), literals, 0);
    // Draws 10 pixels, the 10 added to the width below: 4095 twice as 0 0, then after the clear 7,
    // 7 7 and 7 7 7.
    const uint16_t tail[] = {4095, 4095, clear, 7, uint16_t(clear + 2), uint16_t(clear + 3),
                             uint16_t(clear + 1)};
    stream.insert(stream.end(), std::begin(tail), std::end(tail));
    samples.push_back(RawImage("the last entry by KwKwK, full, cleared, code size " +
                                   std::to_string(minCodeSize),
                               literals + 10, 1, minCodeSize, LzwCodes(stream, minCodeSize)));
  }
  // The clear code would be 4096, which 12-bit codes cannot hold, so the data is raw bytes and no
  // code stream.
  samples.push_back(RawImage("minimum code size 12", 3, 1, 12, std::string(4, '\x55')));
  samples.push_back(RawImage("no data", 3, 1, 8, ""));
  return samples;
}

namespace {

// Positions spread over [from, to), at most `most` of them.
std::vector<size_t> Spread(size_t from, size_t to, size_t most) {
  std::vector<size_t> at;
  if (to <= from) return at;
  // The step is at least 1, so a range shorter than `most` gives each of its positions once.
  size_t step = std::max<size_t>(1, (to - from) / most);
  for (size_t i = from; i < to; i += step) at.push_back(i);
  return at;
}

}  // namespace

std::vector<Sample> Mutants(const Sample& base, size_t most) {
  std::vector<Sample> mutants;
  std::vector<ImageData> images = ImagesIn(base.Bytes);
  if (images.empty()) return mutants;
  // Cuts start here so that the header and the first descriptor stay whole. The first cut leaves
  // out the code size byte itself.
  const size_t firstData = images[0].MinCodeSizeOffset;
  for (size_t cut : Spread(firstData, base.Bytes.size(), most))
    mutants.push_back({base.Name + " cut at " + std::to_string(cut), base.Bytes.substr(0, cut)});
  // Flipped bits anywhere in the data bytes of the images.
  std::vector<size_t> dataBytes;
  for (const ImageData& image : images)
    for (const DataBlock& block : image.Blocks)
      for (size_t i = 0; i < block.Present; ++i) dataBytes.push_back(block.Offset + i);
  // k counts bits over all data bytes: k = 19 is bit 3 of dataBytes[2]. Since just the bytes
  // present were gathered, each offset lies inside the file.
  for (size_t k : Spread(0, dataBytes.size() * 8, most)) {
    Sample m{base.Name + " bit " + std::to_string(k % 8) + " of byte " +
                 std::to_string(dataBytes[k / 8]) + " flipped",
             base.Bytes};
    m.Bytes[dataBytes[k / 8]] = static_cast<char>(m.Bytes[dataBytes[k / 8]] ^ (1 << (k % 8)));
    mutants.push_back(m);
  }
  // Length bytes shortened (the chain then reads data bytes as lengths),
  // lengthened, and made 0 (the chain ends early).
  const ImageData& image = images[0];
  for (size_t b = 0; b < std::min<size_t>(image.Blocks.size(), 3); ++b) {
    // A sub-block's length byte stands directly before its first data byte.
    const size_t lengthAt = image.Blocks[b].Offset - 1;
    // Through uint8_t because char may be signed: a length of 200 would otherwise read as -56.
    const uint8_t length = static_cast<uint8_t>(base.Bytes[lengthAt]);
    for (int change : {-1, -20, +1, +20, -255}) {
      // Kept to what a byte holds: 10 - 20 becomes 0 and 240 + 20 becomes 255, while -255 turns
      // any length into 0.
      int changed = std::clamp(length + change, 0, 255);
      Sample m{base.Name + " sub-block " + std::to_string(b + 1) + " length " +
                   std::to_string(changed),
               base.Bytes};
      m.Bytes[lengthAt] = static_cast<char>(changed);
      mutants.push_back(m);
    }
  }
  return mutants;
}

std::vector<uint8_t> Noise(size_t count, int bits, uint32_t seed) {
  std::vector<uint8_t> pixels(count);
  for (uint8_t& pixel : pixels) {
    // A linear congruential generator that relies on unsigned wrap-around at 2^32. The index comes
    // from the top byte because the low bits of such a generator repeat after short periods; bits
    // must be 1 to 8, and 3 gives the mask 7.
    seed = seed * 1664525u + 1013904223u;
    pixel = static_cast<uint8_t>((seed >> 24) & ((1u << bits) - 1));
  }
  return pixels;
}
