#pragma once
// One file of any bytes through the whole per-file path of the program,
// in-process: listed, opened, read, walked and reported at each detail
// level. The fuzz target and the replay of its findings share it, so a
// finding is replayed exactly as it was found.

#include <string>

// Runs `content` as the only file of a directory at Limited, Medium and
// Extensive, and as JSON Lines. Returns "" when every run ended normally,
// the three reports agree with each other and with the file's header, and
// the JSON lines parse and tell the same images, LZW bytes, bad codes and
// extensions as the table; otherwise one line per problem.
std::string CheckOneFile(const std::string& content);
