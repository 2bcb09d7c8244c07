/*
 * Turns the calls of a run into the page: each file's text gathers in Card and Findings, and
 * WriteCard puts it out whole once the status is known, then clears it for the next file. For a
 * GIF file, ReportGifFile opens the list of facts, ReportImage adds up frames and delays, and
 * ReportGifFileEnd closes the list. Flags tell which of page, section and grid are open, so that
 * the helpers can be called at any point and write a tag only when it is due. A held form makes
 * one card without page, grid or counts, and the run's form supplies those. ReportRunEnd closes
 * what is open and writes the summary.
 */
#include "report/html_report.h"

#include "report/check_text.h"
#include "report/decimal_digits.h"
#include "report/html_page.h"
#include "report/html_text.h"
#include "report/time_text.h"

namespace {

// Indexed by the value of CardStatus, as are the two tables below, so a change in the enum's order
// has to be made in all three. These keys are also the words the page's style, checkboxes and
// links go by.
constexpr std::string_view StatusKeys[CardStatusCount] = {
    "ok", "warning", "error", "not-gif", "unreadable"};
// The word a card shows for its status; an ok card shows none.
constexpr std::string_view StatusWords[CardStatusCount] = {
    "", "warning", "error", "not a GIF file", "unreadable"};
// The summary's links to each status's cards.
constexpr std::string_view StatusCounts[CardStatusCount] = {
    " ok", " with warnings", " with errors", " not GIF", " unreadable"};

// Each label belongs to the class of the same index that ClassOf gives: five bounds part the sizes
// into six classes, the last one open at the top.
constexpr std::string_view SizeLabels[HtmlSizeClasses] = {
    "under 1 KiB", "1 to 10 KiB", "10 to 100 KiB", "100 KiB to 1 MiB",
    "1 to 10 MiB", "10 MiB and more"};
// The first bound is 1, so class 0 holds just the GIF files without an image, and class 1, from 1
// to below 2, those with exactly one.
constexpr std::string_view FrameLabels[HtmlFrameClasses] = {
    "no frame", "1 frame", "2 to 9", "10 to 99", "100 to 999", "1,000 and more"};

// Returns how many of the bounds the value has reached, which is its class; the bounds have to
// ascend. A value equal to a bound belongs above it: of the sizes, 1023 gives 0, 1024 gives 1, and
// 10485760 or more gives 5, so the counts need one element more than the bounds.
template <size_t Count>
size_t ClassOf(const uint64_t (&bounds)[Count], uint64_t value) {
  size_t at = 0;
  while (at < Count && value >= bounds[at]) ++at;
  return at;
}

// Adds one file to a set of counts. WriteCard calls it for the directory and for the run, and
// ReportHeldFile does so for a card made by a held form.
void Count(PageCounts& counts, const FileTally& tally) {
  ++counts.Cards;
  ++counts.ByStatus[static_cast<size_t>(tally.Status)];
  // A file that is no GIF, or could not be read, counts as a card and under its status alone, so
  // the classes of either chart add up to Gif and not to Cards.
  if (!tally.Gif) return;
  ++counts.Gif;
  if (tally.Images > 1) ++counts.Animated;
  ++counts.BySize[ClassOf(HtmlSizeBounds, tally.Size)];
  ++counts.ByFrames[ClassOf(HtmlFrameBounds, tally.Images)];
}

// DecimalDigits fills the room from its end backwards and returns the first digit, so the number
// is what lies between the two pointers.
void AppendNumber(std::string& out, uint64_t value) {
  char digits[MaxDecimalDigits];
  char* end = digits + sizeof digits;
  out.append(DecimalDigits(value, end), end);
}

void AppendGrouped(std::string& out, uint64_t value) {
  char room[GroupedNumberRoom];
  out += GroupedNumber(value, room);
}

// One fact of the card's list.
void AppendFact(std::string& out, std::string_view term) {
  out += "<dt>";
  out += term;
  out += "</dt><dd>";
}

// AppendFact leaves its dd element open, and whoever calls it closes it after the value, as here.
void AppendSize(std::string& out, uint64_t size) {
  AppendFact(out, "size");
  AppendGrouped(out, size);
  out += size == 1 ? " byte</dd>\n" : " bytes</dd>\n";
}

// The date as a person reads it, the full time in the element's attribute.
void AppendDate(std::string& out, int64_t seconds) {
  AppendFact(out, "date");
  char text[TimeTextRoom];
  const size_t length = LocalTimeText(seconds, text);
  // The text shown needs 16 characters: the date at 0 to 9, a separator at 10, hours and minutes
  // at 11 to 15. With fewer than 11, the substr at 11 below would throw.
  if (length < 16) {
    out += "unknown</dd>\n";
    return;
  }
  const std::string_view time(text, length);
  out += "<time datetime=\"";
  out += time;
  out += "\">";
  out += time.substr(0, 10);
  out += ' ';
  out += time.substr(11, 5);
  out += "</time></dd>\n";
}

// Does nothing when a grid is open already, so each card may call it. A held form writes no grid,
// because its card goes into the one the run's form opens in ReportHeldFile.
void OpenCards(HtmlReport& page) {
  if (page.Held || page.CardsOpen) return;
  page.CardsOpen = true;
  WriteText(page.Io, "<div class=\"cards\">\n");
}

void CloseCards(HtmlReport& page) {
  if (!page.CardsOpen) return;
  page.CardsOpen = false;
  WriteText(page.Io, "</div>\n");
}

// The grid lies inside the section, so it is closed first. With neither open nothing is written,
// which lets a new directory, a refusal and the run's end all call this without asking.
void CloseSection(HtmlReport& page) {
  CloseCards(page);
  if (!page.SectionOpen) return;
  page.SectionOpen = false;
  WriteText(page.Io, "</section>\n");
}

// The head is written at the first thing reported rather than when the report is made. The flag
// lets every later call pass, and a held form never writes a head.
void StartPage(HtmlReport& page) {
  if (page.Held || page.PageStarted) return;
  page.PageStarted = true;
  std::string head;
  AppendPageHead(head, page.StartDirectory);
  WriteText(page.Io, head);
}

// Keeps the way encoded, once for all the files of the directory. AppendPicture puts a file's name
// straight after it, with no slash of its own between them.
void SetDirectory(HtmlReport& page, std::string_view path) {
  std::string way;
  page.WayKnown = RelativeDirectory(page.StartDirectory, path, way);
  page.Way.clear();
  AppendPercentEncoded(page.Way, way);
}

// A note of the run in the page, outside the grid of cards.
void WriteNote(HtmlReport& page, std::string_view text, std::string_view more) {
  // A note can be the first thing of a run, before any directory, so the page may have to be
  // started here. A card that follows the note opens a new grid.
  StartPage(page);
  CloseCards(page);
  std::string note = "<p class=\"note\">";
  AppendHtmlText(note, text);
  AppendHtmlText(note, more);
  note += "</p>\n";
  WriteText(page.Io, note);
}

// The open card, whole: its opening tag with the status, what was made of
// it, its findings; then it counts, and the next file starts afresh.
void WriteCard(HtmlReport& page, const FileTally& tally) {
  // Kept even after the card is cleared, since a held form hands it over through HeldTally.
  page.Tally = tally;
  OpenCards(page);
  std::string_view status = StatusKeys[static_cast<size_t>(tally.Status)];
  std::string_view word = StatusWords[static_cast<size_t>(tally.Status)];
  const bool animated = tally.Images > 1;
  std::string_view findingsEnd;
  if (page.FindingLines > 0) {
    if (page.FindingsLeftOut > 0) {
      page.Findings += "<li>... ";
      AppendGrouped(page.Findings, page.FindingsLeftOut);
      page.Findings += page.FindingsLeftOut == 1 ? " more finding</li>\n"
                                                 : " more findings</li>\n";
    }
    findingsEnd = "</ul>\n";
  }
  // The opening and the closing tag of an optional part hang on the same test, the word being
  // empty or FindingLines being above 0, so that they come out in pairs; an XML parser would
  // refuse the page otherwise.
  BufferText(page.Io,
             {"<article class=\"card\" data-status=\"", status,
              animated ? "\" data-animated=\"true\">\n"
                       : "\" data-animated=\"false\">\n",
              word.empty() ? "" : "<p class=\"status\">", word,
              word.empty() ? "" : "</p>\n", page.Card,
              page.FindingLines > 0 ? "<ul class=\"findings\">\n" : "",
              page.Findings, findingsEnd, "</article>\n"});
  // Everything gathered for one file is reset here and again in ReportFileNotRead, so a new field
  // of that kind belongs in both. Size and MTime need no reset, since ReportGifFile sets them
  // before ReportGifFileEnd reads them.
  page.Card.clear();
  page.Findings.clear();
  page.FindingLines = 0;
  page.FindingsLeftOut = 0;
  page.Images = 0;
  page.DurationCs = 0;
  page.Checked = FileCheck{};
  // A held form leaves the counting to the run's form, which counts the same tally in
  // ReportHeldFile.
  if (!page.Held) {
    Count(page.OfDirectory, tally);
    Count(page.OfRun, tally);
  }
  FlushIfFull(page.Io);
}

// Adds one finding to the open card's list. An image number of 0 stands for a finding about the
// file as a whole, which gets no number in front.
void ListFinding(HtmlReport& page, uint64_t image, const CheckFinding& finding,
                std::string_view formatName = {}) {
  // Once 100 lines are listed FindingLines stays there, and the rest raise only FindingsLeftOut: a
  // file with 130 findings ends with a line for 30 more. Testing first spares building text that
  // would not be shown.
  if (page.FindingLines == HtmlFindingLimit) {
    ++page.FindingsLeftOut;
    return;
  }
  ++page.FindingLines;
  std::string text;
  if (image != 0) AppendImageNumber(text, image);
  AppendFindingText(text, finding, OffsetStyle::Hex, formatName);
  page.Findings += finding.Severity == CheckSeverity::Error
                       ? "<li class=\"error\">"
                       : "<li class=\"warning\">";
  AppendHtmlText(page.Findings, text);
  page.Findings += "</li>\n";
}

void AppendName(std::string& card, std::string_view name) {
  card += "<h3 class=\"name\">";
  AppendHtmlText(card, name);
  card += "</h3>\n";
}

// The picture itself, at its path from the start directory, in a box of
// HtmlPictureBox pixels the style fits it into, its aspect kept; the
// screen's size as its own, so that the page keeps its place before the
// picture has come.
void AppendPicture(HtmlReport& page, std::string_view name,
                   const GifFacts& facts) {
  std::string& card = page.Card;
  if (!page.WayKnown) {
    card += "<div class=\"picture\">no path to the picture</div>\n";
    return;
  }
  std::string src = page.Way;
  AppendPercentEncoded(src, name);
  card += "<a class=\"picture\" href=\"";
  card += src;
  card += "\"><img src=\"";
  card += src;
  card += "\" alt=\"\" loading=\"lazy\"";
  // ScreenHeightEnd is 10, so both fields lie in the file in full. Without this test a header cut
  // short would pass off its zeros as a size; a picture without a usable size gets just the box of
  // the style.
  if (facts.HeaderBytes >= ScreenHeightEnd && facts.ScreenWidth > 0 &&
      facts.ScreenHeight > 0) {
    // A small picture is drawn larger, its pixels kept square and sharp.
    if (facts.ScreenWidth <= HtmlPictureBox && facts.ScreenHeight <= HtmlPictureBox) {
      card += " class=\"enlarged\"";
    }
    card += " width=\"";
    AppendNumber(card, facts.ScreenWidth);
    card += "\" height=\"";
    AppendNumber(card, facts.ScreenHeight);
    card += '"';
  }
  card += "/></a>\n";
}

// The numbers of a summary's line, to the output piece by piece: the page's
// last part asks for no memory, so that a run out of it still ends it.
void PutNumber(RunIo& io, uint64_t value) {
  char room[GroupedNumberRoom];
  WriteText(io, GroupedNumber(value, room));
}

// Lists every status, also those with a count of 0. A link such as "#warning" changes the
// address's fragment, on which the page's script sets the filter.
void PutStatusLinks(RunIo& io, const PageCounts& counts) {
  WriteText(io, "<ul class=\"statuses\">\n");
  for (size_t s = 0; s < CardStatusCount; ++s) {
    WriteText(io, "<li><a href=\"#");
    WriteText(io, StatusKeys[s]);
    WriteText(io, "\">");
    PutNumber(io, counts.ByStatus[s]);
    WriteText(io, StatusCounts[s]);
    WriteText(io, "</a></li>\n");
  }
  WriteText(io, "</ul>\n");
}

// Bars of files a class, labelled, each with its count.
constexpr uint64_t ChartBarWidth = 150;
constexpr uint64_t ChartRowHeight = 22;

// Draws one row per class, in two passes: the first finds the largest count, the second scales
// every bar to it, so the fullest class always has the full 150 units.
template <size_t Classes>
void PutChart(RunIo& io, std::string_view caption,
              const std::string_view (&labels)[Classes],
              const uint64_t (&counts)[Classes]) {
  uint64_t most = 0;
  for (uint64_t c : counts) most = c > most ? c : most;
  char digits[MaxDecimalDigits];
  char* end = digits + sizeof digits;
  // Attributes of the drawing take plain digits, so this does not go through the grouped form that
  // PutNumber gives the counts.
  auto put = [&](uint64_t value) {
    char* first = DecimalDigits(value, end);
    WriteText(io, std::string_view(first, static_cast<size_t>(end - first)));
  };
  // Six classes make 6 * 22 + 4 = 136; the 4 is the space above the first row, which `top` adds as
  // well.
  const uint64_t height = Classes * ChartRowHeight + 4;
  WriteText(io, "<figure><figcaption>");
  WriteText(io, caption);
  WriteText(io, "</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"340\" height=\"");
  put(height);
  WriteText(io, "\" viewBox=\"0 0 340 ");
  put(height);
  WriteText(io, "\" role=\"img\" aria-label=\"");
  WriteText(io, caption);
  WriteText(io, "\">\n");
  for (size_t row = 0; row < Classes; ++row) {
    const uint64_t top = row * ChartRowHeight + 4;
    // With no files at all the largest count is 0 and must not be divided by. The multiplication
    // comes first because the division drops its remainder: 3 of at most 6 gives 450 / 6 = 75,
    // while 3 / 6 would give 0. A very small share can still come out as 0, and its count beside
    // it tells of it.
    const uint64_t width = most == 0 ? 0 : counts[row] * ChartBarWidth / most;
    WriteText(io, "<text x=\"120\" y=\"");
    put(top + 13);
    WriteText(io, "\" text-anchor=\"end\">");
    WriteText(io, labels[row]);
    WriteText(io, "</text><rect x=\"126\" y=\"");
    put(top + 2);
    WriteText(io, "\" width=\"");
    put(width);
    WriteText(io, "\" height=\"14\"/><text x=\"");
    put(126 + width + 6);
    WriteText(io, "\" y=\"");
    put(top + 13);
    WriteText(io, "\">");
    PutNumber(io, counts[row]);
    WriteText(io, "</text>\n");
  }
  WriteText(io, "</svg></figure>\n");
}

void PutSummary(HtmlReport& page) {
  RunIo& io = page.Io;
  const PageCounts& counts = page.OfRun;
  WriteText(io, "<section class=\"summary\" id=\"summary\">\n<h2>Summary</h2>\n");
  if (!page.Complete) {
    WriteText(io, "<p class=\"ended\">The run ended early: this page holds what "
                  "was reported before it ended.</p>\n");
  }
  WriteText(io, "<p class=\"totals\">");
  PutNumber(io, counts.Cards);
  WriteText(io, counts.Cards == 1 ? " file in " : " files in ");
  PutNumber(io, page.Directories);
  WriteText(io, page.Directories == 1 ? " directory: " : " directories: ");
  PutNumber(io, counts.Gif);
  WriteText(io, counts.Gif == 1 ? " GIF file, " : " GIF files, ");
  PutNumber(io, counts.Animated);
  WriteText(io, " animated, ");
  // A GIF file without any image falls under still here, since only more than one image makes it
  // animated.
  PutNumber(io, counts.Gif - counts.Animated);
  WriteText(io, " still.</p>\n");
  PutStatusLinks(io, counts);
  if (!page.Check) {
    WriteText(io, "<p class=\"unchecked\">The image data was not checked: "
                  "with --check, broken files show as errors.</p>\n");
  }
  WriteText(io, "<div class=\"charts\">\n");
  PutChart(io, "GIF files by size", SizeLabels, counts.BySize);
  PutChart(io, "GIF files by frames", FrameLabels, counts.ByFrames);
  WriteText(io, "</div>\n</section>\n");
}

// The directory's counts, which the style puts below its heading.
void WriteDirectoryTally(HtmlReport& page) {
  const PageCounts& counts = page.OfDirectory;
  std::string line = "<p class=\"tally\">";
  AppendGrouped(line, counts.Gif);
  line += counts.Gif == 1 ? " GIF file, " : " GIF files, ";
  AppendGrouped(line, counts.Animated);
  line += " animated";
  // Starts after ok and passes over a status no file has, so a directory without trouble shows
  // only its GIF counts.
  for (size_t s = 1; s < CardStatusCount; ++s) {
    if (counts.ByStatus[s] == 0) continue;
    line += ", ";
    AppendGrouped(line, counts.ByStatus[s]);
    line += StatusCounts[s];
  }
  line += "</p>\n";
  WriteText(page.Io, line);
}

}  // namespace

// The section before is closed first, should its end not have been reported; otherwise the new one
// would be nested in it.
void HtmlReport::ReportDirectoryStart(std::string_view path) {
  StartPage(*this);
  CloseSection(*this);
  SetDirectory(*this, path);
  OfDirectory = PageCounts{};
  ++Directories;
  SectionOpen = true;
  std::string heading = "<section class=\"directory\">\n<h2>";
  AppendHtmlText(heading, path);
  heading += "</h2>\n";
  WriteText(Io, heading);
}

void HtmlReport::ReportFileCount(uint64_t count) {
  std::string line = "<p class=\"files\">";
  if (count == 0) {
    line += "No Files Found!";
  } else {
    AppendGrouped(line, count);
    line += count == 1 ? " file" : " files";
  }
  line += "</p>\n";
  WriteText(Io, line);
}

void HtmlReport::ReportDirectoryEnd() {
  CloseCards(*this);
  // Written after the grid is closed and before the section is, so that the line is a child of the
  // section, which the style's order needs to place it below the heading.
  if (OfDirectory.Cards > 0) WriteDirectoryTally(*this);
  CloseSection(*this);
}

// With the check on, the format's name comes from Checked, so ReportFileCheck has to be called for
// this file beforehand; WriteCard then clears it.
void HtmlReport::ReportNonGifFile(const ListedFile& file) {
  Card += "<div class=\"picture\">no picture</div>\n";
  AppendName(Card, file.Name);
  Card += "<dl class=\"facts\">\n";
  AppendFact(Card, "format");
  AppendHtmlText(Card, Check ? Checked.FormatName : "not a GIF file");
  Card += "</dd>\n";
  AppendSize(Card, file.Size);
  AppendDate(Card, file.MTime);
  Card += "</dl>\n";
  WriteCard(*this, FileTally{CardStatus::NotGif, false, 0, file.Size});
}

// Leaves the list of facts open for ReportGifFileEnd, which is not given the listed file; its size
// and date are kept for that reason.
void HtmlReport::ReportGifFile(const ListedFile& file, const GifFacts& facts) {
  Size = file.Size;
  MTime = file.MTime;
  AppendPicture(*this, file.Name, facts);
  AppendName(Card, file.Name);
  Card += "<dl class=\"facts\">\n";
  AppendFact(Card, "screen");
  if (facts.HeaderBytes >= ScreenHeightEnd) {
    AppendNumber(Card, facts.ScreenWidth);
    Card += " \xC3\x97 ";  // U+00D7, the multiplication sign
    AppendNumber(Card, facts.ScreenHeight);
  } else {
    Card += "not in the file";
  }
  Card += "</dd>\n";
  AppendFact(Card, "colours");
  if (facts.HeaderBytes >= ScreenPackedEnd) {
    // The colour count is a power of two: 3 bits give 8, 8 bits give 256.
    AppendNumber(Card, uint64_t{1} << facts.BitsPerPixel);
  } else {
    Card += "not in the file";
  }
  Card += "</dd>\n";
}

// Delays are added up in hundredths of a second, and an image without a control extension adds
// none. The findings are taken now, because the facts hold only the last image's check.
void HtmlReport::ReportImage(const GifFacts& facts) {
  ++Images;
  if (facts.ImageControl.Present) DurationCs += facts.ImageControl.DelayCs;
  const CheckFindings<ImageFindingLimit>& found = facts.Check.Findings;
  for (unsigned i = 0; i < found.Count; ++i) {
    ListFinding(*this, facts.ImageCount, found.Items[i]);
  }
}

// The image a separator at the file's end begins counts, as in JSON Lines.
void HtmlReport::ReportSeparatorAtEnd(const GifFacts& image) { ReportImage(image); }

// The whole check is kept, also for a file that is no GIF, since the card's format or status is
// taken from it later.
void HtmlReport::ReportFileCheck(const ListedFile&, const FileCheck& check) {
  Checked = check;
  if (!check.Gif) return;
  for (unsigned i = 0; i < check.Findings.Count; ++i) {
    ListFinding(*this, 0, check.Findings.Items[i]);
  }
}

void HtmlReport::ReportGifFileEnd(const GifFacts& facts) {
  AppendFact(Card, "frames");
  AppendGrouped(Card, Images);
  Card += "</dd>\n";
  AppendFact(Card, "duration");
  AppendNumber(Card, DurationCs / 100);
  Card += '.';
  // The two digits are made singly so that a leading 0 stays: 1234 gives "12.34", and 5 gives
  // "0.05".
  char cents[2] = {static_cast<char>('0' + DurationCs % 100 / 10),
                   static_cast<char>('0' + DurationCs % 10)};
  Card.append(cents, 2);
  Card += " s</dd>\n";
  AppendFact(Card, "loop");
  if (facts.LoopCount < 0) {
    Card += "none";
  } else if (facts.LoopCount == 0) {
    Card += "for ever";
  } else {
    AppendGrouped(Card, static_cast<uint64_t>(facts.LoopCount));
  }
  Card += "</dd>\n";
  AppendSize(Card, Size);
  AppendDate(Card, MTime);
  Card += "</dl>\n";
  CardStatus status = CardStatus::Ok;
  // An error outweighs any warnings. The numbers are the check's own, so findings left out of the
  // card's list make no difference to its status.
  if (Checked.Errors > 0) {
    status = CardStatus::Error;
  } else if (Checked.Warnings > 0) {
    status = CardStatus::Warning;
  }
  WriteCard(*this, FileTally{status, true, Images, Size});
}

// The directory as the table shows it, without the blanks that place it
// in the table's line.
void HtmlReport::ReportInvalidDirectory(std::string_view shownDirectory) {
  // Closed first so that the note does not stand in the section of a directory it has nothing to
  // do with.
  CloseSection(*this);
  const size_t first = shownDirectory.find_first_not_of(' ');
  const size_t last = shownDirectory.find_last_not_of(' ');
  // A text of blanks alone has no first character to start from and is left as it is. Otherwise
  // both ends are kept: in "  ab " they are at 2 and 3, which gives a length of 2.
  if (first != std::string_view::npos) {
    shownDirectory = shownDirectory.substr(first, last - first + 1);
  }
  WriteNote(*this, shownDirectory, " is not a valid directory.");
}

void HtmlReport::ReportNoMemoryForList() {
  WriteNote(*this, "Not Enough Memory - Too many files!", {});
}

// After the page's end only the console tells of a failure.
void HtmlReport::ReportFailure(std::string_view path, std::string_view message) {
  if (PageEnded) return;
  // Unless ReportFileNotRead came just before, the failure is not a listed file's and becomes a
  // note with its full path.
  if (!FileFailed) {
    std::string text(path);
    text += ": ";
    WriteNote(*this, text, message);
    return;
  }
  // Used up here, so that the next failure is a note again unless it is announced anew.
  FileFailed = false;
  StartPage(*this);
  const size_t slash = path.rfind('/');
  AppendName(Card, slash == std::string_view::npos ? path : path.substr(slash + 1));
  Card += "<p class=\"reason\">";
  AppendHtmlText(Card, message);
  Card += "</p>\n";
  WriteCard(*this, FileTally{CardStatus::Unreadable, false, 0, 0});
}

// What was made of the file goes; its failure, which follows, is its card.
void HtmlReport::ReportFileNotRead() {
  Card.clear();
  Findings.clear();
  FindingLines = 0;
  FindingsLeftOut = 0;
  Images = 0;
  DurationCs = 0;
  Checked = FileCheck{};
  FileFailed = true;
}

// Goes through StartPage so that a run that reported nothing still gives a whole page. A second
// call writes nothing.
void HtmlReport::ReportRunEnd() {
  if (Held || PageEnded) return;
  StartPage(*this);
  CloseSection(*this);
  WriteText(Io, "</main>\n");
  PutSummary(*this);
  WriteText(Io, PageEnd);
  PageEnded = true;
}

// From here on this form writes no head or grid and counts nothing; it needs the directory only
// for the path to the picture.
void HtmlReport::StartHeldFile(std::string_view directory) {
  Held = true;
  SetDirectory(*this, directory);
}

// The held form wrote no grid, so it is opened here, and the card has to follow in the output to
// stand inside it.
void HtmlReport::ReportHeldFile(bool, const FileTally& tally) {
  OpenCards(*this);
  Count(OfDirectory, tally);
  Count(OfRun, tally);
}
