/*
 * Builds output, report and reader in layers, each constructor relying on the state its base has
 * set up. Start ends the previous file, stores the new one and opens it, after which Walk can run.
 */
#include "support/walk_fixture.h"

#include <algorithm>

#include "gif/block_walk.h"

ReportOutput::ReportOutput() { Io.Target = OutputChoice::ReportOut; }

std::string ReportOutput::TakeReport() {
  std::string text;
  // Swapping with an empty string empties the buffer, so the next call returns only text written
  // since.
  text.swap(Io.ReportBuffer);
  return text;
}

ReportFixture::ReportFixture(DetailLevel level, ReportForm form)
    : Level(level), Form(form) {
  SetUpReport(Report, form, level);
}

TableReport& ReportFixture::Table() {
  // The cast to a reference throws std::bad_cast when the writer is not the table.
  return dynamic_cast<TableReport&>(*Report.Writer);
}

ReaderFixture::ReaderFixture(DetailLevel level, ReportForm form)
    : ReportFixture(level, form), Depth(WalkDepthFor(form, level, false)) {
  AllocateReadBuffer(Reader, Depth);
  // Bytes no file holds, so that a stale byte in the buffer shows.
  std::fill_n(Reader.ReadBuffer, ReadBufferSize, uint8_t{0xEE});
}

ReaderFixture::~ReaderFixture() {
  EndFile(Reader);
  ReleaseReadBuffer(Reader);
}

void ReaderFixture::Put(const std::string& content, const std::string& name,
                        uint32_t stamp) {
  Record.Name = name;
  Record.Stamp = stamp;
  Record.Size = content.size();
  MemoryNode* node = Memory.Find("/" + name);
  if (node != nullptr) {
    node->Content = content;
  } else {
    Memory.AddFile("/" + name, content, stamp);
  }
}

void ReaderFixture::Start(const std::string& content, const std::string& name,
                          uint32_t stamp) {
  // Must come before Put, which overwrites the Record.Name that the reader holds while a file is
  // open.
  EndFile(Reader);
  Put(content, name, stamp);
  Memory.Requests.clear();
  // The reader keeps the name it is given until the file ends.
  StartFile(Reader, Record.Name);
}

bool ReaderFixture::Walk() { return WalkFile(Reader, Report, Record, Depth); }
