#pragma once

#include "gif/byte_reader.h"
#include "report/report.h"
#include "scan/scan_context.h"

// Reports every directory below the current one, depth first, pre-order.
void RecurseDirectories(ScanContext& scan, ByteReader& reader, ReportContext& report);
