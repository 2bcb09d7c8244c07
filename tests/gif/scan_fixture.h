#pragma once
// One run over the in-memory services, pointed at a file the way the
// directory pass points it, so that the reader, the record readers, the
// walk and the report lines can be driven one call at a time.

#include <string>
#include <vector>

#include "gif/byte_reader.h"
#include "platform/memory_services.h"
#include "run/run_context.h"
#include "scan/file_list.h"

// Remembers every read request the run makes.
struct CountingServices : MemoryServices {
  std::vector<size_t> Requests;

  int ReadFile(int handle, uint8_t* buffer, size_t count,
               size_t& got) override {
    Requests.push_back(count);
    return MemoryServices::ReadFile(handle, buffer, count, got);
  }
};

struct ScanFixture {
  CountingServices Dos;
  RunContext Run{Dos};
  // Bytes no file holds, so that a stale byte in the buffer shows.
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(ReadBufferSize, 0xEE);
  FileRecord Record;

  explicit ScanFixture(DetailLevel level = DetailLevel::Medium) {
    Run.Set.Level = level;
    Run.Set.ReadSize = level == DetailLevel::Limited ? 1024 : ReadBufferSize;
    Run.Reader.ReadBuffer = Buffer.data();
    Run.Reader.ReadSize = Run.Set.ReadSize;
    Run.Dos.Output = OutputChoice::ReportOut;
    Run.Pass.Current = &Record;
  }

  // Opens `content` as the current file and makes its first refill.
  void Start(const std::string& content, const std::string& name = "A.GIF",
             uint32_t stamp = 0) {
    Open(content, name, stamp);
    Refill(Run);
  }

  // Opens the file as the pass does before the first refill.
  void Open(const std::string& content, const std::string& name = "A.GIF",
            uint32_t stamp = 0) {
    if (Run.Reader.File >= 0) Dos.CloseFile(Run.Reader.File);
    Record.Name = name;
    Record.Stamp = stamp;
    Record.Size = content.size();
    MemoryNode* node = Dos.Find("/" + name);
    if (node != nullptr) {
      node->Content = content;
    } else {
      Dos.AddFile("/" + name, content, stamp);
    }
    Dos.OpenFile(name, Run.Reader.File);
    Dos.FileSize(Run.Reader.File, Run.Reader.FileSize);
    Run.Reader.TotalRead = 0;
    Dos.Requests.clear();
  }

  // The report written so far, taken away.
  std::string TakeReport() {
    std::string text;
    text.swap(Run.Dos.ReportBuffer);
    return text;
  }
};
