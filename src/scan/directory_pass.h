#pragma once
// The report of one directory: the current one.

#include "gif/byte_reader.h"
#include "report/report.h"
#include "scan/scan_context.h"

void ProcessDirectory(ScanContext& scan, ByteReader& reader, ReportContext& report);
