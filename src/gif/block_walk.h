#pragma once

struct RunContext;

// The per-file step of the report for a file whose header has been read:
// false, having read and written nothing, when it is not a GIF file.
bool ScanFile(RunContext& run);
