#pragma once
// A modification time as the machine-readable forms write it, ISO 8601
// with the local offset: "2016-08-09T12:00:00+00:00".

#include <cstddef>
#include <cstdint>

// Room for the longest time text.
constexpr size_t TimeTextRoom = 32;

// The time in the local time zone with its offset, or in UTC with `Z`
// where the offset is not a whole number of minutes, written from `text`
// on; returns its length, 0 where the system cannot convert it or the
// year has no plain ISO 8601 form.
size_t LocalTimeText(int64_t seconds, char (&text)[TimeTextRoom]);
