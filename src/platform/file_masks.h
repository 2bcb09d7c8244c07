#pragma once
// The masks one listing applies: the one mask of a filespec, or the masks
// of a block of filespecs that share a directory part, as a shell gives
// them for an unquoted wildcard. A name is taken when any mask takes it.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class FileMasks {
 public:
  FileMasks() = default;
  // One mask, as every listing but a block's has; implicit, so that a
  // listing of one mask is asked as it always was.
  FileMasks(std::string_view mask) { Add(mask); }  // NOLINT
  FileMasks(const char* mask) : FileMasks(std::string_view(mask)) {}
  FileMasks(const std::string& mask) : FileMasks(std::string_view(mask)) {}

  void Add(std::string_view mask);
  // Whether a mask takes the name, by the rules of MatchesMask.
  bool Takes(std::string_view name) const;
  // The masks as they were added.
  const std::vector<std::string>& All() const { return Given; }

  bool operator==(const FileMasks& other) const { return Given == other.Given; }
  bool operator!=(const FileMasks& other) const { return !(*this == other); }

 private:
  std::vector<std::string> Given;
  std::vector<std::string> Patterns;  // those with '*' or '?'
  // Those without, with their letters folded: a mask without wildcards
  // takes the names equal to it but for the case of ASCII letters, so a
  // block of a hundred thousand names costs one look-up a name.
  std::unordered_set<std::string> Names;
};
