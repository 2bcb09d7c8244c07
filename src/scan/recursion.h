#pragma once

struct RunContext;

// Reports every directory below the current one, depth first, pre-order.
void RecurseDirectories(RunContext& run);
