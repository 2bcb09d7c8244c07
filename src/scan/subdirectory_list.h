#pragma once
// The subdirectories of one directory that the walk will enter, in
// ascending byte order of their names, as the files of a directory are:
// the order a directory delivers its entries in is its own, and may differ
// from one listing of it to the next.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos_services.h"

struct Subdirectory {
  std::string Name;
  DirId Id;
};

// Each record's memory is asked of the services, as a file record's is,
// and goes back to them with the list.
class SubdirectoryList {
 public:
  explicit SubdirectoryList(DosServices& services) : Services(services) {}
  // Moved as its level is onto the walk's stack; never copied.
  SubdirectoryList(SubdirectoryList&& other) noexcept;
  SubdirectoryList& operator=(SubdirectoryList&&) = delete;
  ~SubdirectoryList();

  size_t Size() const { return Items.size(); }
  const Subdirectory& operator[](size_t i) const { return *Items[i]; }

  // The entry's name is taken. False without memory for the record.
  bool Add(DirEntry& entry);
  // By NameLess; names of one directory are never equal.
  void Sort();
  // Every record given back.
  void Clear();
  // The records of `other`, which is left empty, in place of these; each
  // stays where it was.
  void Take(SubdirectoryList& other);
  // Where the records lie: the same however the list is moved or taken.
  const Subdirectory* const* Records() const { return Items.data(); }

 private:
  DosServices& Services;
  std::vector<Subdirectory*> Items;
};

// Only a plain directory qualifies: the attribute byte is exactly the
// directory bit, so hidden, system (a link to a directory among them) and
// marked directories are not entered, nor is anything below them.
bool QualifiesForWalk(const DirEntry& entry);
