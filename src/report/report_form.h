#pragma once

#include <cstdint>

// Which form the report takes: the fixed-width table, or JSON Lines for
// scripts. Chosen once, from the command line, before anything is reported.
enum class ReportForm : uint8_t { Table, Json };
