#pragma once
// One file of any bytes through the whole per-file path of the program,
// in-process: listed, opened, read, walked and reported at each detail
// level. The fuzz target and the replay of its findings share it, so a
// finding is replayed exactly as it was found.

#include <string>

// Runs `content` as the only file of a directory at Limited, Medium and
// Extensive, and as JSON Lines, each also with --check, and with --check
// --quiet. Returns "" when every run ended normally, the three reports
// agree with each other and with the file's header, the JSON lines parse
// and tell the same images, LZW bytes, bad codes and extensions as the
// table, and --check adds to each report only its findings and summary,
// the same ones in every form; otherwise one line per problem.
std::string CheckOneFile(const std::string& content);
