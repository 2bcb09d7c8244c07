#pragma once

#include <cstdint>

// Which form the report takes: the fixed-width table, JSON Lines for
// scripts, the findings of --check alone, one line each (--quiet), CSV
// for spreadsheets, or a page to look at (--html). Chosen once, from the
// command line, before anything is reported.
enum class ReportForm : uint8_t { Table, Json, Quiet, Csv, Html };
