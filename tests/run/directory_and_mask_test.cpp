/*
 * Checks that a filespec is cut at its last slash, and that the directory part then yields two
 * different texts, one to report and one to change to.
 */
#include "run/directory_and_mask.h"

#include <gtest/gtest.h>

namespace {

struct FilespecCase {
  std::string Filespec;
  std::string Shown;          // as the report names it
  std::string Change;         // handed to the change of directory
  std::string FileMask;
};

TEST(Filespec, CutsAndAdjusts) {
  const FilespecCase cases[] = {
      {"*.gif", "", "", "*.gif"},
      {"PICS/*.GIF", "PICS ", "PICS", "*.GIF"},
      {"/SRV/PICS/*.GIF", "/SRV/PICS ", "/SRV/PICS", "*.GIF"},
      {"/*.GIF", "/", "/", "*.GIF"},
      {"/NOSUCH/*.GIF", "/NOSUCH ", "/NOSUCH", "*.GIF"},
      {"PICS/", "PICS ", "PICS", ""},
      {"PICS", "", "", "PICS"},
      {"A/B.C.D", "A ", "A", "B.C.D"},
      {"ABCDEFGHIJ.GIFX", "", "", "ABCDEFGHIJ.GIFX"},  // no cuts
      {"NAME WITH BLANK /*.GIF", "NAME WITH BLANK  ", "NAME WITH BLANK ",
       "*.GIF"},
      {"C:\\GIFS\\*.GIF", "", "", "C:\\GIFS\\*.GIF"},  // no drives here
      {"//X", "/ ", "/", "X"},
      {"Pics/Cats/*.gif", "PICS/CATS ", "Pics/Cats", "*.gif"},
  };
  for (const FilespecCase& c : cases) {
    FilespecParts parts = CutFilespec(c.Filespec);
    EXPECT_EQ(ShownDirectory(parts.DirectoryPart), c.Shown) << c.Filespec;
    // Case is kept here, and the closing slash goes unless it is the root itself.
    EXPECT_EQ(DirectoryToChange(parts.DirectoryPart), c.Change) << c.Filespec;
    // Without a slash all is mask, so "PICS" is a mask but "PICS/" leaves it empty.
    EXPECT_EQ(parts.FileMask, c.FileMask) << c.Filespec;
  }
}

}  // namespace
