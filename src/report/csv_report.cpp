/*
 * Builds one CSV row per file in the shared Row and writes it when the file is done. For a GIF
 * file, ReportGifFile starts the row with the header's facts, ReportImage gathers counts in the
 * members, and ReportGifFileEnd appends them and sends the row out; a file that is no GIF has its
 * row started and ended in one call. ReportFileCheck only stores its result, so it must come
 * before the call that ends the row. Fields are appended strictly in the order of HeaderRow.
 */
#include "report/csv_report.h"

#include "report/check_text.h"
#include "report/csv_text.h"
#include "report/shown_name.h"
#include "report/time_text.h"

namespace {

// The columns bear the names of the JSON keys they agree with.
constexpr std::string_view HeaderRow =
    "path,name,size,mtime,gif,version,width,height,colors,"
    "global_color_table,bits_per_pixel,images,animated,duration_cs,"
    "loop_count,interlaced,lzw_bytes,truncated";
// AppendCheck must append exactly these columns, in this order, and both depend on the same Check
// flag.
constexpr std::string_view CheckColumns = ",errors,warnings,first_finding";

// The GIF columns of a file that has none of them.
constexpr std::string_view NoGifColumns = ",,,,,,,,,,,,,";

// Called for accepted and refused directories alike, so a run whose directories were all refused
// still has its header row.
void WriteHeader(CsvReport& csv) {
  if (csv.HeaderWritten) return;
  csv.HeaderWritten = true;
  std::string& row = csv.Row;
  row.assign(HeaderRow);
  if (csv.Check) row.append(CheckColumns);
  row.append(CsvRecordEnd);
  WriteText(csv.Io, row);
}

// A value the file was too short to hold becomes an empty field rather than 0, and the columns
// after it keep their places.
void AppendFieldNumber(std::string& row, uint64_t value, bool inFile) {
  if (inFile) {
    AppendCsvNumber(row, value);
  } else {
    AppendCsvEmpty(row);
  }
}

// The columns every row begins with.
void StartFileRow(CsvReport& csv, const ListedFile& file, bool gif) {
  AssignFilePath(csv.Path, csv.Directory, file.Name);
  std::string& row = csv.Row;
  StartCsvRow(row, csv.Path);
  AppendCsvText(row, file.Name);
  AppendCsvNumber(row, file.Size);
  char time[TimeTextRoom];
  AppendCsvText(row, std::string_view(time, LocalTimeText(file.MTime, time)));
  AppendCsvBool(row, gif);
}

// The check's columns: the counts, and the first finding as the table
// words it, those of the images before the file's own.
void AppendCheck(CsvReport& csv) {
  std::string& row = csv.Row;
  AppendCsvNumber(row, csv.File.Errors);
  AppendCsvNumber(row, csv.File.Warnings);
  std::string text;
  // An image's finding wins over the file's own, whatever their offsets. The format name is passed
  // only in the other branch, because NotGif is a finding of a file and never of an image.
  if (csv.FirstImage != 0) {
    AppendImageNumber(text, csv.FirstImage);
    AppendFindingText(text, csv.FirstFinding, OffsetStyle::Hex);
  } else if (csv.File.Findings.Count > 0) {
    AppendFindingText(text, csv.File.Findings.Items[0], OffsetStyle::Hex,
                      csv.File.FormatName);
  }
  // Without findings the text is empty, but the field is still appended so that the row keeps its
  // full number of columns.
  AppendCsvText(row, text);
}

// The row goes out whole, and the file's counts start again.
void EndFileRow(CsvReport& csv) {
  // The check's columns read FirstImage and File, so they must be appended before the resets
  // below.
  if (csv.Check) AppendCheck(csv);
  csv.Row.append(CsvRecordEnd);
  csv.Images = 0;
  csv.DurationCs = 0;
  csv.Interlaced = false;
  csv.FirstImage = 0;
  csv.File = FileCheck{};
  WriteText(csv.Io, csv.Row);
}

}  // namespace

void CsvReport::ReportDirectoryStart(std::string_view path) {
  WriteHeader(*this);
  Directory.assign(path);
}

void CsvReport::ReportInvalidDirectory(std::string_view) { WriteHeader(*this); }

void CsvReport::ReportNonGifFile(const ListedFile& file) {
  StartFileRow(*this, file, false);
  // One comma for each column after gif; a column added to HeaderRow there needs a comma more in
  // NoGifColumns.
  Row.append(NoGifColumns);
  EndFileRow(*this);
}

void CsvReport::ReportGifFile(const ListedFile& file, const GifFacts& facts) {
  StartFileRow(*this, file, true);
  // How far the header was read decides which facts exist: each field is written only when the
  // bytes up to its end are there.
  const unsigned have = facts.HeaderBytes;
  if (have >= VersionEnd) {
    AppendCsvText(Row, std::string_view(
                           reinterpret_cast<const char*>(facts.Version), 3));
  } else {
    AppendCsvEmpty(Row);
  }
  AppendFieldNumber(Row, facts.ScreenWidth, have >= ScreenWidthEnd);
  AppendFieldNumber(Row, facts.ScreenHeight, have >= ScreenHeightEnd);
  const bool packed = have >= ScreenPackedEnd;
  // The colours are 2 to the power of the bits: 8 bits give 256.
  AppendFieldNumber(Row, uint64_t{1} << facts.BitsPerPixel, packed);
  if (packed) {
    AppendCsvBool(Row, facts.GlobalMap);
  } else {
    AppendCsvEmpty(Row);
  }
  AppendFieldNumber(Row, facts.BitsPerPixel, packed);
}

void CsvReport::ReportImage(const GifFacts& facts) {
  ++Images;
  if (facts.ImageControl.Present) DurationCs += facts.ImageControl.DelayCs;
  // The flag lies in the descriptor's packed byte, so it counts only when the descriptor was read
  // that far. One interlaced image marks the whole file.
  if (facts.DescriptorBytes >= ImagePackedEnd && facts.Interlaced) {
    Interlaced = true;
  }
  // Keeps the first finding of the first image that has one; later images leave it alone. As 0
  // means none yet, this relies on ImageCount starting at 1.
  if (FirstImage == 0 && facts.Check.Findings.Count > 0) {
    FirstImage = facts.ImageCount;
    FirstFinding = facts.Check.Findings.Items[0];
  }
}

// The image a separator at the file's end begins counts, as in JSON Lines.
void CsvReport::ReportSeparatorAtEnd(const GifFacts& image) { ReportImage(image); }

void CsvReport::ReportFileCheck(const ListedFile&, const FileCheck& check) {
  // A copy, held until EndFileRow has written it and put an empty one in its place.
  File = check;
}

void CsvReport::ReportGifFileEnd(const GifFacts& facts) {
  AppendCsvNumber(Row, Images);
  AppendCsvBool(Row, Images > 1);
  AppendCsvNumber(Row, DurationCs);
  // A negative count means the file gave none and leaves the field empty, while 0 is written as a
  // number.
  if (facts.LoopCount >= 0) {
    AppendCsvNumber(Row, static_cast<uint64_t>(facts.LoopCount));
  } else {
    AppendCsvEmpty(Row);
  }
  AppendCsvBool(Row, Interlaced);
  AppendCsvNumber(Row, facts.FileLZW);
  AppendCsvBool(Row, facts.Truncated);
  EndFileRow(*this);
}

// Goes to the console and not into a row, so the CSV output holds nothing but records.
void CsvReport::ReportNoMemoryForList() {
  std::string note = ShownName(Directory);
  note += ": not enough memory for the list of files";
  WriteConsoleNote(Io, note);
}

void CsvReport::StartHeldFile(std::string_view directory) {
  Directory.assign(directory);
}
