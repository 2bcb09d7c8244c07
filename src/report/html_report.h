#pragma once
// The report as one page of HTML to look at (--html): per directory a
// heading and per file a card with the picture itself beside its facts
// and findings, a filter bar, and a summary that the style puts at the
// top though it is written last. What each fact becomes is
// html_report.cpp's; the fixed parts are html_page's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/run_io.h"
#include "report/check_facts.h"
#include "report/file_tally.h"
#include "report/gif_facts.h"
#include "report/report_writer.h"

// Enough for nearly every card, path and findings included, so that a
// card costs no allocation.
constexpr size_t HtmlCardRoom = 2048;
// The findings a card lists at most; the rest are counted in one line,
// so that a card stays small however many images its file has.
constexpr uint64_t HtmlFindingLimit = 100;
// The side of the square a picture is fitted into, as the page's style has
// it.
constexpr unsigned HtmlPictureBox = 160;

// The summary's charts: GIF files by size, under each bound in bytes and
// above the last, and by their number of frames.
constexpr uint64_t HtmlSizeBounds[] = {1024, 10240, 102400, 1048576, 10485760};
constexpr size_t HtmlSizeClasses = 6;
constexpr uint64_t HtmlFrameBounds[] = {1, 2, 10, 100, 1000};
constexpr size_t HtmlFrameClasses = 6;

// What the page counts: of a directory for its heading, of the run for
// the summary. Nothing else of a file stays once its card is written.
struct PageCounts {
  uint64_t Cards = 0;
  uint64_t ByStatus[CardStatusCount] = {};
  uint64_t Gif = 0;
  uint64_t Animated = 0;
  uint64_t BySize[HtmlSizeClasses] = {};
  uint64_t ByFrames[HtmlFrameClasses] = {};
};

// A card is made whole before it is written, since its status leads it and
// is known only at the file's end: a failure or a break that cuts a file
// short leaves no card of it but, for a failure, one that says so.
class HtmlReport final : public ReportWriter {
 public:
  // The images' paths lead from `startDirectory`, the directory the run
  // started from, which the page names.
  HtmlReport(RunIo& io, bool check, std::string_view startDirectory)
      : Io(io), Check(check), StartDirectory(startDirectory) {
    Card.reserve(HtmlCardRoom);
  }

  // The page's head comes before the first of these; a directory is a
  // section, its cards a grid, its counts at its end.
  void ReportDirectoryStart(std::string_view path) override;
  void ReportFileCount(uint64_t count) override;
  void ReportDirectoryEnd() override;
  void ReportNonGifFile(const ListedFile& file) override;
  void ReportGifFile(const ListedFile& file, const GifFacts& facts) override;
  void ReportImage(const GifFacts& facts) override;
  void ReportSeparatorAtEnd(const GifFacts& image) override;
  void ReportFileCheck(const ListedFile& file, const FileCheck& check) override;
  void ReportGifFileEnd(const GifFacts& facts) override;
  // The refusals and the failures' notes stand in the page, a listed
  // file's failure as its card.
  void ReportInvalidDirectory(std::string_view shownDirectory) override;
  void ReportNoMemoryForList() override;
  void ReportFailure(std::string_view path, std::string_view message) override;
  void ReportFileNotRead() override;
  // The summary, the script and the page's close, however the run ends;
  // the summary says so where it ended early.
  void ReportRunComplete() override { Complete = true; }
  void ReportRunEnd() override;
  // A held file's card names its directory itself, and its tally goes
  // with it to the run's form.
  void StartHeldFile(std::string_view directory) override;
  FileTally HeldTally() const override { return Tally; }
  void ReportHeldFile(bool gif, const FileTally& tally) override;
  size_t TextKept() const override { return Card.size() + Findings.size(); }

  RunIo& Io;
  bool Check;
  std::string StartDirectory;
  bool Held = false;     // a worker's form, for one file's card
  bool Complete = false;
  // Where the page stands.
  bool PageStarted = false;
  bool PageEnded = false;
  bool SectionOpen = false;
  bool CardsOpen = false;
  // The failure that follows is a listed file's, which gets its card.
  bool FileFailed = false;
  // The way from the start directory to the one being reported,
  // percent-encoded, where one can be told.
  std::string Way;
  bool WayKnown = false;
  // The open card: its text after the opening tag, its findings, and what
  // its end tells.
  std::string Card;
  std::string Findings;
  uint64_t FindingLines = 0;
  uint64_t FindingsLeftOut = 0;
  uint64_t Images = 0;
  uint64_t DurationCs = 0;
  uint64_t Size = 0;
  int64_t MTime = 0;
  FileCheck Checked;
  // The last card's, and the counts.
  FileTally Tally;
  PageCounts OfDirectory;
  PageCounts OfRun;
  uint64_t Directories = 0;
};
