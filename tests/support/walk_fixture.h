#pragma once
// One chain of set-ups, each link the run's own steps over the in-memory
// services: the output switched to the report, then the report in its form
// at its level, then the reader at the walk depth the run would choose for
// them. The tests drive the reader, the record readers, the walk and the
// report lines through it one call at a time, and the walk benchmark takes
// files through it as the directory pass does.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gif/byte_reader.h"
#include "gif/walk_depth.h"
#include "platform/run_io.h"
#include "report/report.h"
#include "report/table_report.h"
#include "scan/file_list.h"
#include "support/memory_services.h"

// Remembers every read request the run makes.
struct CountingServices : MemoryServices {
  std::vector<size_t> Requests;
  std::mutex RequestsLock;  // the run's workers read at once (--jobs)

  int ReadFile(int handle, uint8_t* buffer, size_t count,
               size_t& got) override {
    {
      std::lock_guard<std::mutex> lock(RequestsLock);
      Requests.push_back(count);
    }
    return MemoryServices::ReadFile(handle, buffer, count, got);
  }
};

// The output as the run has it once the switches are applied: report text
// goes to the report buffer.
struct ReportOutput {
  ReportOutput();

  CountingServices Memory;
  RunIo Io{Memory};

  // The report written so far, taken away.
  std::string TakeReport();
};

// The report set up in its form at its level, as the run sets it up.
struct ReportFixture : ReportOutput {
  explicit ReportFixture(DetailLevel level = DetailLevel::Medium,
                         ReportForm form = ReportForm::Table);

  DetailLevel Level;
  ReportForm Form;
  ReportContext Report{Io};

  // The table form's state (the form must be the table).
  TableReport& Table();
};

// The reader with its buffer at the depth the run would walk at, and one
// listed file of the current directory at a time.
struct ReaderFixture : ReportFixture {
  explicit ReaderFixture(DetailLevel level = DetailLevel::Medium,
                         ReportForm form = ReportForm::Table);
  ~ReaderFixture();

  WalkDepth Depth;
  ByteReader Reader{Io};
  GifFacts Facts;
  FileRecord Record;

  // Puts `content` in the directory as `name` and makes it the listed file.
  void Put(const std::string& content, const std::string& name = "A.GIF",
           uint32_t stamp = 0);
  // Puts the file and starts it as the pass does: open, then the first
  // refill; the requests counted are this file's.
  void Start(const std::string& content, const std::string& name = "A.GIF",
             uint32_t stamp = 0);
  // The walk over the started file, at the fixture's depth.
  bool Walk();
};
