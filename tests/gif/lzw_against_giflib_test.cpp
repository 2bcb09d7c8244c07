// The LZW checker against giflib's decoder, image by image: the pixels
// decoded, whether the image failed, and whether an end code came before
// the last pixel, on real files, on the project's generated files and on
// mutants of both. Where the two disagree, the disagreement must be one of
// the table in support/lzw_comparison.cpp, whose reasons the manual page
// gives too.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gif/lzw_check.h"
#include "support/lzw_comparison.h"

namespace {

// Compares every image both read; a disagreement that the table does not
// allow fails the test, naming the file and both answers.
void CompareFile(const Sample& sample, LzwCheck& check, Tally& tally) {
  GiflibFile giflib = DecodeWithGiflib(sample.Bytes);
  std::vector<ImageData> images = ImagesIn(sample.Bytes);
  const size_t both = std::min(images.size(), giflib.Images.size());
  for (size_t i = 0; i < both; ++i) {
    const ImageData& image = images[i];
    const GiflibImage& theirs = giflib.Images[i];
    LzwResult asGiflibReads = CheckImage(check, sample.Bytes, image, FeedMode::WholeBlocks);
    Comparison c{image, asGiflibReads, theirs};
    ++tally.Images;
    const std::string where = sample.Name + " image " + std::to_string(i + 1);
    if (!Agree(c)) {
      const AllowedDisagreement* allowed = AllowedFor(c);
      if (allowed == nullptr) {
        ADD_FAILURE() << where << ": " << Answer(asGiflibReads, theirs);
      } else {
        ++tally.Allowed[allowed->Key];
      }
    }
    // As the walk feeds it, every byte there: the same, or more pixels
    // where a cut sub-block adds some.
    LzwResult asWalkFeeds = CheckImage(check, sample.Bytes, image, FeedMode::PerSubBlock);
    if (asWalkFeeds.Pixels != asGiflibReads.Pixels) {
      if (!image.CutByEndOfFile || asWalkFeeds.Pixels < asGiflibReads.Pixels) {
        ADD_FAILURE() << where << ": fed as the walk feeds " << Describe(asWalkFeeds)
                      << ", as giflib reads " << Describe(asGiflibReads);
      } else {
        ++tally.Allowed[PartialSubBlockReason];
      }
    }
  }
}

TEST(LzwAgainstGiflib, GeneratedFilesAndTheirMutants) {
  if (!DecodeWithGiflib("").Available) GTEST_SKIP() << NO_GIFLIB;
  Tally tally;
  CompareAll(GeneratedSamples(), 150, tally, CompareFile);
  // Each allowed disagreement is met here, so that none of them stays in
  // the table, or in the manual page, without a case that needs it.
  for (const AllowedDisagreement& a : AllowedDisagreements)
    EXPECT_GT(tally.Allowed[a.Key], 0u) << "never met: " << a.Key << "; " << Uses(tally);
  EXPECT_GT(tally.Allowed[PartialSubBlockReason], 0u) << Uses(tally);
  RecordProperty("uses", Uses(tally));
}

TEST(LzwAgainstGiflib, SharedFilesAndTheirMutants) {
  if (!DecodeWithGiflib("").Available) GTEST_SKIP() << NO_GIFLIB;
  std::vector<Sample> shared = SharedSamples();
  if (shared.empty()) GTEST_SKIP() << NO_SHARED_GIFS;
  Tally tally;
  CompareAll(shared, 40, tally, CompareFile);
  EXPECT_GT(tally.Images, shared.size());
  RecordProperty("uses", Uses(tally));
}

}  // namespace
