// The program's --check against giflib's decoder, image by image, as the
// user sees it: each file run in-process with --check --json, and each
// image's pixels, failure and early end code compared with what
// DGifGetLine gives, and every image giflib reads listed, on real files,
// on the project's generated files and on their mutants. A disagreement must be one of the allowed ones in
// support/lzw_comparison.cpp, which the manual page explains; the
// program's answer is also the checker's own, fed as the walk feeds it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/json_check.h"
#include "support/lzw_comparison.h"
#include "support/memory_services.h"
#include "support/run_harness.h"
#include "support/two_by_two.h"

namespace {

uint64_t Number(const JsonValue* value) {
  return value != nullptr && value->Type == JsonValue::Kind::Number
             ? std::stoull(value->Text)
             : ~uint64_t{0};
}

// The findings of the JSON check object that the checker itself makes,
// in its own terms; the walk's own (the screen, the tables, a cut
// descriptor) only count towards the failure.
LzwResult FromJson(const JsonValue& check) {
  static const std::map<std::string, LzwFindingKind> kinds = {
      {"bad_code", LzwFindingKind::CodeBeyondTable},
      {"pixels_missing", LzwFindingKind::PixelsMissing},
      {"unusable_code_size", LzwFindingKind::MinCodeSizeUnusable},
      {"cut_in_data", LzwFindingKind::DataCutByEndOfFile},
      {"no_end_code", LzwFindingKind::NoEndCode},
      {"bytes_after_end_code", LzwFindingKind::BytesAfterEndCode},
      {"pixels_superfluous", LzwFindingKind::PixelsSuperfluous},
      {"index_beyond_table", LzwFindingKind::ColourIndexBeyondTable},
      {"code_size_out_of_range", LzwFindingKind::MinCodeSizeUnusual},
  };
  LzwResult result;
  result.Pixels = Number(check.Get("pixels"));
  result.Expected = Number(check.Get("expected_pixels"));
  const JsonValue* endCode = check.Get("end_code");
  result.EndCode = endCode != nullptr && endCode->Bool;
  result.BytesAfterEndCode = Number(check.Get("bytes_after_end_code"));
  const JsonValue* findings = check.Get("findings");
  if (findings == nullptr) return result;
  for (const JsonValue& finding : findings->Items) {
    bool error = finding.Get("severity")->Text == "error";
    result.Failed = result.Failed || error;
    auto kind = kinds.find(finding.Get("kind")->Text);
    if (kind == kinds.end() || result.FindingCount == LzwMaxFindings) continue;
    LzwFinding& f = result.Findings[result.FindingCount++];
    f.Kind = kind->second;
    f.Severity = error ? LzwSeverity::Error : LzwSeverity::Warning;
    f.Offset = Number(finding.Get("offset"));
  }
  return result;
}

// The file's line of a --check --json run over the file alone.
bool RunProgram(const Sample& sample, JsonValue& line) {
  MemoryServices memory;
  memory.AddFile("/A.GIF", sample.Bytes);
  RunResult run = RunInMemory(memory, {"--check", "--json"});
  EXPECT_TRUE(run.Status == 0 || run.Status == 3)
      << sample.Name << ": status " << run.Status << "\n" << run.Console;
  size_t start = run.Report.find('\n') + 1;
  size_t end = run.Report.find('\n', start);
  std::string error;
  if (end == std::string::npos ||
      !ParseJson(std::string_view(run.Report).substr(start, end - start), line, error)) {
    ADD_FAILURE() << sample.Name << ": no file line: " << error;
    return false;
  }
  return true;
}

std::string Said(const LzwResult& result) {
  return std::to_string(result.Pixels) + "/" + std::to_string(result.Expected) +
         " pixels" + (result.Failed ? ", failed" : "") +
         (result.EndCode ? ", end code" : "");
}

void CompareFile(const Sample& sample, LzwCheck& check, Tally& tally) {
  GiflibFile giflib = DecodeWithGiflib(sample.Bytes);
  JsonValue line;
  if (!RunProgram(sample, line)) return;
  const JsonValue* images = line.Get("images");
  ASSERT_NE(images, nullptr) << sample.Name;
  // giflib reads no further than an image that fails, so every image it
  // read the program lists too, a separator with nothing after it included.
  EXPECT_GE(images->Items.size(), giflib.Images.size())
      << sample.Name << ": giflib read an image that the program does not list";
  std::vector<ImageData> data = ImagesIn(sample.Bytes);
  const size_t both = std::min(images->Items.size(), giflib.Images.size());
  for (size_t i = 0; i < both; ++i) {
    const std::string where = sample.Name + " image " + std::to_string(i + 1);
    const JsonValue* object = images->Items[i].Get("check");
    ASSERT_NE(object, nullptr) << where;
    LzwResult program = FromJson(*object);
    ++tally.Images;
    // An image whose descriptor or minimum code size the end of the file
    // cuts has no data the test's own parse would list.
    ImageData cut;
    cut.CutByEndOfFile = true;
    cut.MinCodeSize = static_cast<uint8_t>(Number(images->Items[i].Get("lzw_minimum_code_size")));
    const bool listed = i < data.size();
    const ImageData& image = listed ? data[i] : cut;
    if (listed) {
      const LzwResult& fed = CheckImage(check, sample.Bytes, image, FeedMode::PerSubBlock);
      EXPECT_TRUE(fed.Pixels == program.Pixels && fed.Failed == program.Failed &&
                  fed.EndCode == program.EndCode)
          << where << ": the program says " << Said(program) << ", its checker "
          << Describe(fed);
    }
    Comparison c{image, program, giflib.Images[i]};
    if (Agree(c)) continue;
    if (const AllowedDisagreement* allowed = AllowedFor(c)) {
      ++tally.Allowed[allowed->Key];
      continue;
    }
    // The walk feeds the bytes of a cut sub-block, which giflib drops:
    // allowed where the checker, fed as giflib reads, agrees or differs
    // only as allowed.
    if (listed && image.CutByEndOfFile && DrawnPixels(program) >= c.Giflib.Pixels) {
      LzwResult asGiflibReads = CheckImage(check, sample.Bytes, image, FeedMode::WholeBlocks);
      Comparison whole{image, asGiflibReads, giflib.Images[i]};
      if (Agree(whole) || AllowedFor(whole) != nullptr) {
        ++tally.Allowed[PartialSubBlockReason];
        continue;
      }
    }
    ADD_FAILURE() << where << ": program " << Said(program) << " | "
                  << Answer(program, giflib.Images[i]);
  }
}

TEST(CheckAgainstGiflib, GeneratedFilesAndTheirMutants) {
  if (!DecodeWithGiflib("").Available) GTEST_SKIP() << NO_GIFLIB;
  Tally tally;
  CompareAll(GeneratedSamples(), 150, tally, CompareFile);
  EXPECT_GT(tally.Images, 1000u) << Uses(tally);
  RecordProperty("uses", Uses(tally));
}

// A 2 x 2 image cut at every offset around its separator: giflib refuses
// the file from the separator on, the program has an error for the image
// there, and the two agree without any allowed disagreement.
TEST(CheckAgainstGiflib, ACutAtEveryOffsetAroundTheImageSeparator) {
  if (!DecodeWithGiflib("").Available) GTEST_SKIP() << NO_GIFLIB;
  const std::string whole = TwoByTwoGif();
  ASSERT_EQ(whole[TwoByTwoSeparator], ',');
  auto check = std::make_unique<LzwCheck>();
  Tally tally;
  for (size_t size = TwoByTwoSeparator - 1; size <= TwoByTwoSeparator + 3; ++size) {
    const Sample sample{std::to_string(size) + " bytes", whole.substr(0, size)};
    const GiflibFile giflib = DecodeWithGiflib(sample.Bytes);
    const bool refused = !giflib.Images.empty() && giflib.Images.back().FailedAtDescriptor;
    EXPECT_EQ(refused, size > TwoByTwoSeparator) << sample.Name;
    CompareFile(sample, *check, tally);
  }
  EXPECT_EQ(tally.Images, 3u) << Uses(tally);
  EXPECT_TRUE(tally.Allowed.empty()) << Uses(tally);
}

// The same 2 x 2 file cut at every offset before its image's separator:
// giflib refuses to open it up to the end of its global colour table, and
// then fails to read its blocks; the program has an error for each.
// Without the image, the trailer reached, giflib's reading of the blocks
// succeeds and DGifSlurp refuses the file for want of an image, for which
// the program warns.
TEST(CheckAgainstGiflib, FilesThatEndBeforeTheirFirstImage) {
  if (!DecodeWithGiflib("").Available) GTEST_SKIP() << NO_GIFLIB;
  const std::string whole = TwoByTwoGif();
  const size_t tableEnd = 13 + 3 * 2;
  auto fileCheck = [](const std::string& file, JsonValue& line) {
    return RunProgram(Sample{std::to_string(file.size()) + " bytes", file}, line)
               ? line.Get("check")
               : nullptr;
  };
  for (size_t size = 3; size < TwoByTwoSeparator; ++size) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string file = whole.substr(0, size);
    const GiflibFile giflib = DecodeWithGiflib(file);
    EXPECT_EQ(giflib.Opened, size >= tableEnd);
    if (giflib.Opened) {
      EXPECT_TRUE(giflib.Images.empty());
      EXPECT_FALSE(giflib.Trailer);
      EXPECT_NE(giflib.RecordError, 0);
    }
    EXPECT_TRUE(SlurpWithGiflib(file).Refused);
    JsonValue line;
    const JsonValue* check = fileCheck(file, line);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(Number(check->Get("errors")), 1u);
    const std::string kind = check->Get("findings")->Items.at(0).Get("kind")->Text;
    EXPECT_EQ(kind, size < 6           ? "cut_in_header"
                    : size < 13        ? "cut_in_screen_descriptor"
                    : size < tableEnd  ? "cut_in_color_table"
                                       : "cut_before_image");
  }
  const std::string none = whole.substr(0, TwoByTwoSeparator) + ";";
  const GiflibFile giflib = DecodeWithGiflib(none);
  EXPECT_TRUE(giflib.Opened && giflib.Trailer && giflib.Images.empty());
  const GiflibSlurp slurp = SlurpWithGiflib(none);
  EXPECT_TRUE(slurp.Refused && GiflibNoImage(slurp.Error)) << GiflibErrorText(slurp.Error);
  JsonValue line;
  const JsonValue* check = fileCheck(none, line);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(Number(check->Get("errors")), 0u);
  EXPECT_EQ(Number(check->Get("warnings")), 1u);
  EXPECT_EQ(check->Get("findings")->Items.at(0).Get("kind")->Text, "no_images");
  // The whole file is read by both, the slurp included.
  EXPECT_FALSE(SlurpWithGiflib(whole).Refused);
}

TEST(CheckAgainstGiflib, SharedFilesAndTheirMutants) {
  if (!DecodeWithGiflib("").Available) GTEST_SKIP() << NO_GIFLIB;
  std::vector<Sample> shared = SharedSamples();
  if (shared.empty()) GTEST_SKIP() << NO_SHARED_GIFS;
  Tally tally;
  CompareAll(shared, 40, tally, CompareFile);
  EXPECT_GT(tally.Images, shared.size()) << Uses(tally);
  RecordProperty("uses", Uses(tally));
}

}  // namespace
