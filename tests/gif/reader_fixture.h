#pragma once
// The reader, the report and the facts of one file over the in-memory
// services, started the way the directory pass starts a file, so that the
// reader, the record readers, the walk and the report lines can be driven
// one call at a time.

#include <string>
#include <vector>

#include "gif/byte_reader.h"
#include "platform/output.h"
#include "report/report.h"
#include "scan/file_list.h"
#include "support/memory_services.h"

// Remembers every read request the run makes.
struct CountingServices : MemoryServices {
  std::vector<size_t> Requests;

  int ReadFile(int handle, uint8_t* buffer, size_t count,
               size_t& got) override {
    Requests.push_back(count);
    return MemoryServices::ReadFile(handle, buffer, count, got);
  }
};

struct ReaderFixture {
  CountingServices Memory;
  Output Out{Memory};
  ByteReader Reader{Out};
  ReportContext Report{Out};
  GifFacts Facts;
  DetailLevel Level;
  // Bytes no file holds, so that a stale byte in the buffer shows.
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(ReadBufferSize, 0xEE);
  FileRecord Record;

  explicit ReaderFixture(DetailLevel level = DetailLevel::Medium)
      : Level(level) {
    Report.Level = level;
    Reader.ReadBuffer = Buffer.data();
    Reader.ReadSize = ReadSizeFor(level);
    Out.Target = OutputChoice::ReportOut;
  }

  // Puts `content` in the directory as `name` and starts it as the pass
  // does: open, then the first refill.
  void Start(const std::string& content, const std::string& name = "A.GIF",
             uint32_t stamp = 0) {
    EndFile(Reader);
    Record.Name = name;
    Record.Stamp = stamp;
    Record.Size = content.size();
    MemoryNode* node = Memory.Find("/" + name);
    if (node != nullptr) {
      node->Content = content;
    } else {
      Memory.AddFile("/" + name, content, stamp);
    }
    Memory.Requests.clear();
    StartFile(Reader, name);
  }

  // The report written so far, taken away.
  std::string TakeReport() {
    std::string text;
    text.swap(Out.ReportBuffer);
    return text;
  }
};
