#include "run/input_blocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "run/directory_and_mask.h"
#include "run/typed_directory.h"
#include "scan/file_list.h"

namespace {

bool HasWildcards(const std::string& mask) {
  return mask.find_first_of("*?") != std::string::npos;
}

bool IsDirectory(const DirEntry& entry) {
  return (entry.Attr & AttrDirectory) != 0 || entry.LinkToDirectory;
}

void DirectoryBlock(const std::string& path, InputBlock& block) {
  block.DirectoryPart = path.back() == '/' ? path : path + "/";
  block.Masks = DefaultMask;
}

// Name order, each name once: the list may name a file twice.
void SortNamedFiles(std::vector<NamedFile>& files) {
  auto less = [](const NamedFile& a, const NamedFile& b) {
    return NameLess(a.Entry.Name, b.Entry.Name);
  };
  auto same = [](const NamedFile& a, const NamedFile& b) {
    return a.Entry.Name == b.Entry.Name;
  };
  std::stable_sort(files.begin(), files.end(), less);
  files.erase(std::unique(files.begin(), files.end(), same), files.end());
}

}  // namespace

// A filespec without wildcards that names a directory, or a link to one,
// means its GIF files, as a directory named to any POSIX tool does. Where
// nothing has the name as typed, a directory that has it but for the case
// of its letters is taken, as for the directory part of a filespec.
bool OperandBlocks::NamesDirectory(const std::string& filespec) {
  const std::string mask = CutFilespec(filespec).FileMask;
  if (mask.empty()) return true;
  if (HasWildcards(mask)) return false;
  DirEntry entry;
  int code = Services.StatusOfEntry(filespec, entry);
  if (code == 0) return IsDirectory(entry);
  if (code != ENOENT) return false;
  const bool found = ChangeToTypedDirectory(Services, filespec) == 0;
  // The next block is looked for from the start as well; a way back that
  // fails is told by the change back after the last block.
  static_cast<void>(Services.ChangeToStartDir());
  return found;
}

bool OperandBlocks::Next(InputBlock& block) {
  block = InputBlock{};
  if (Done()) return false;
  const std::string& first = Filespecs[Index++];
  if (NamesDirectory(first)) {
    DirectoryBlock(first, block);
    return true;
  }
  FilespecParts parts = CutFilespec(first);
  block.DirectoryPart = parts.DirectoryPart;
  block.Masks = parts.FileMask;
  if (HasWildcards(parts.FileMask)) return true;
  for (; !Done(); ++Index) {
    const std::string& next = Filespecs[Index];
    FilespecParts more = CutFilespec(next);
    if (more.DirectoryPart != block.DirectoryPart ||
        HasWildcards(more.FileMask) || NamesDirectory(next)) {
      break;
    }
    block.Masks.Add(more.FileMask);
  }
  return true;
}

bool ListBlocks::Take() {
  if (Held) return true;
  if (!List.Next(Name)) return false;
  Entry = DirEntry{};
  Code = Services.StatusOfEntry(Name, Entry);
  Held = true;
  return true;
}

// A name that is a directory is a block of its own, as a directory named
// on the command line is; every other name of the block is taken as it
// is, and what is no regular file is told and left out.
bool ListBlocks::Next(InputBlock& block) {
  block = InputBlock{};
  if (!Take()) return false;
  if (Code == 0 && IsDirectory(Entry)) {
    Held = false;
    DirectoryBlock(Name, block);
    return true;
  }
  block.Named = true;
  block.DirectoryPart = CutFilespec(Name).DirectoryPart;
  do {
    if (Code == 0 && IsDirectory(Entry)) break;
    FilespecParts parts = CutFilespec(Name);
    if (parts.DirectoryPart != block.DirectoryPart) break;
    NamedFile file;
    file.Path = Name;
    if (Code != 0) {
      file.Refusal = std::strerror(Code);
    } else if ((Entry.Attr & AttrSystem) != 0) {
      file.Refusal = "not a regular file";
    }
    file.Entry = std::move(Entry);
    file.Entry.Name = std::move(parts.FileMask);
    block.Files.push_back(std::move(file));
    Held = false;
  } while (Take());
  SortNamedFiles(block.Files);
  return true;
}
