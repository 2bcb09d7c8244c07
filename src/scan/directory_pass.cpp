#include "scan/directory_pass.h"

#include <string>

#include "gif/block_walk.h"
#include "gif/byte_reader.h"
#include "gif/gif_records.h"
#include "platform/break_flag.h"
#include "report/shown_name.h"
#include "run/run_context.h"
#include "scan/file_list.h"

namespace {

std::string CurrentDirectoryText(Platform& dos) {
  std::string path;
  if (dos.Services.CurrentDirectory(path) != 0) path = dos.BuiltPath;
  return path;
}

// Opens the file and points the reader at it. A failed open stays pending:
// the first refill finds it and ends the run.
void OpenListedFile(RunContext& run, const FileRecord& record) {
  ByteReader& reader = run.Reader;
  reader.File = -1;
  reader.TotalRead = 0;
  reader.FileSize = 0;
  int handle = -1;
  int code = run.Dos.Services.OpenFile(record.Name, handle);
  if (code != 0) {
    SetIoError(run.Dos, code, record.Name);
    return;
  }
  reader.File = handle;
  code = run.Dos.Services.FileSize(handle, reader.FileSize);
  if (code != 0) SetIoError(run.Dos, code, record.Name);
}

void CloseListedFile(RunContext& run) {
  if (run.Reader.File < 0) return;
  run.Dos.Services.CloseFile(run.Reader.File);
  run.Reader.File = -1;
}

void ReportFile(RunContext& run, const FileRecord& record) {
  CheckBreak();
  CheckIoError(run.Dos);
  OpenListedFile(run, record);
  Refill(run);
  ReadHeader(run);
  if (!ScanFile(run)) ++run.Pass.NonGifFiles;
  CloseListedFile(run);
}

}  // namespace

void ProcessDirectory(RunContext& run) {
  Platform& dos = run.Dos;
  PassCounters& pass = run.Pass;
  CheckBreak();
  CheckIoError(dos);
  WriteText(dos, "Processing Directory: " + ShownName(CurrentDirectoryText(dos)) +
                     " ... ");
  uint64_t count = BuildFileList(run);
  if (count == 0) {
    WriteText(dos, "No Files Found!\n");
    return;
  }
  WriteText(dos, std::to_string(count) + (count > 1 ? " Files.\n" : " File.\n"));
  pass.GifFiles = 0;
  pass.NonGifFiles = 0;
  for (pass.Current = pass.FileList; pass.Current != nullptr;
       pass.Current = pass.Current->Next) {
    ReportFile(run, *pass.Current);
  }
  FreeFileList(dos, pass.FileList);
  if (pass.GifFiles - pass.NonGifFiles > 0) WriteLineEnd(dos);
}
