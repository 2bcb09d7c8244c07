#pragma once
// What the run reports, one block at a time: each under its own heading
// (and with -r its tree), in the order the command line or the list gives
// them. A block is one filespec; or consecutive filespecs without
// wildcards that share a directory part, as the shell's expansion of an
// unquoted mask gives them, with the union of their matches; or a
// directory named alone, with the default mask; or consecutive names of
// a list in one directory, taken exactly.

#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "run/name_list.h"
#include "scan/scan_context.h"

struct InputBlock {
  // Up to and including its last '/', as typed; empty for the current
  // directory.
  std::string DirectoryPart;
  // Of filespecs: what the listing of every directory takes.
  FileMasks Masks;
  // Of a list: the directory part is entered exactly as given, and its
  // files are these, in name order, each once.
  bool Named = false;
  std::vector<NamedFile> Files;
};

// The mask of a directory named alone, or of a filespec with an empty
// mask.
constexpr const char* DefaultMask = "*.gif";

class InputBlocks {
 public:
  virtual ~InputBlocks() = default;
  // The next block, false after the last. Asked where the run started,
  // since the names it looks at are relative to it.
  virtual bool Next(InputBlock& block) = 0;
  // Whether no block is left, where that is known without reading on.
  virtual bool Done() const = 0;
};

class OperandBlocks : public InputBlocks {
 public:
  OperandBlocks(DosServices& services, const std::vector<std::string>& filespecs)
      : Services(services), Filespecs(filespecs) {}
  bool Next(InputBlock& block) override;
  bool Done() const override { return Index == Filespecs.size(); }

 private:
  bool NamesDirectory(const std::string& filespec);

  DosServices& Services;
  const std::vector<std::string>& Filespecs;
  size_t Index = 0;
};

class ListBlocks : public InputBlocks {
 public:
  ListBlocks(DosServices& services, NameList& list)
      : Services(services), List(list) {}
  bool Next(InputBlock& block) override;
  bool Done() const override { return false; }

 private:
  // The next name and its status, the one read ahead first.
  bool Take();

  DosServices& Services;
  NameList& List;
  // The name taken last, and what its status query found.
  bool Held = false;
  std::string Name;
  DirEntry Entry;
  int Code = 0;
};
