#pragma once
// How one listed file's report came out, for a form that sums the files up
// at the run's end (the page of --html): a held file's report carries it
// to the file's turn, where the run's form counts it as its own.

#include <cstdint>

// The page's statuses of a card, in the order its summary lists them.
enum class CardStatus : uint8_t { Ok, Warning, Error, NotGif, Unreadable };
constexpr unsigned CardStatusCount = 5;

struct FileTally {
  CardStatus Status = CardStatus::Ok;
  bool Gif = false;
  uint64_t Images = 0;  // of a GIF file
  uint64_t Size = 0;
};
