// The README's recipe for a fleet of machines, run on this one: shards of
// the tree through GNU parallel, their JSON Lines concatenated, give the
// lines of one run over the whole tree, and their summaries merged by jq
// give its summary.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/process_runner.h"
#include "support/two_by_two.h"

namespace {

// Everything but the summaries, as the recipe's grep leaves it.
std::string WithoutSummaries(const std::string& lines) {
  std::string kept;
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    end = end == std::string::npos ? lines.size() : end + 1;
    const std::string line = lines.substr(at, end - at);
    if (line.compare(0, 17, "{\"type\":\"summary\"") != 0) kept += line;
    at = end;
  }
  return kept;
}

TEST(Fleet, ShardsThroughParallelAreTheWholeRun) {
  for (const char* tool : {"parallel", "jq"}) {
    if (HaveTool(tool)) continue;
    if (std::getenv("CI") != nullptr) FAIL() << tool << " is missing in CI";
    GTEST_SKIP() << tool << " is not installed (tools/install-deps test)";
  }
  TempDir tmp;
  const std::string top = PhysicalPath(tmp.Path) + "/archive";
  const std::string gif = TwoByTwoGif();
  MakeDirectory(top);
  // Subdirectories whose byte order is not the locale's, a blank, a byte
  // that is no UTF-8, a tree below one, a hidden one that -r leaves out.
  for (const char* dir : {"b x", "c", "c/d", "Z", "\xff", ".hidden", "empty"}) {
    MakeDirectory(top + "/" + dir);
  }
  for (const char* file : {"a.gif", "b x/one.gif", "c/two.gif", "c/d/three.gif",
                           "Z/four.gif", "\xff/five.gif", ".hidden/six.gif"}) {
    WriteFile(top + "/" + file, gif);
  }
  WriteFile(top + "/cut.gif", gif.substr(0, 30));
  WriteFile(top + "/c/notes.gif", "not a picture");

  const std::string trovik = ShellQuoted(TROVIK_BINARY);
  std::string whole;
  CommandOutput(trovik + " -r --check --json " + ShellQuoted(top) + " 2>/dev/null",
                whole);
  // The README's recipe, --sshlogin left out: every shard on this machine.
  const std::string recipe =
      "{ " + trovik + " --check --json " + ShellQuoted(top) + "; find " +
      ShellQuoted(top) +
      " -mindepth 1 -maxdepth 1 -type d ! -name '.*' -print0 | LC_ALL=C sort -z"
      " | parallel --will-cite -0 -k " + trovik + " -r --check --json; }"
      " 2>/dev/null";
  std::string shards;
  CommandOutput(recipe, shards);
  ASSERT_NE(whole.find("\"type\":\"summary\""), std::string::npos) << whole;
  EXPECT_EQ(WithoutSummaries(shards), WithoutSummaries(whole));
  EXPECT_NE(WithoutSummaries(whole).find("five.gif"), std::string::npos);

  WriteFile(tmp.Path + "/shards.jsonl", shards);
  std::string merged;
  ASSERT_TRUE(CommandOutput(
      "jq -c -s 'map(select(.type == \"summary\")) | reduce .[] as $s ({}; "
      "reduce ($s | keys_unsorted[]) as $k (.; .[$k] = if $k == \"type\" then "
      "$s[$k] else .[$k] + $s[$k] end))' " +
          ShellQuoted(tmp.Path + "/shards.jsonl"),
      merged));
  const size_t summary = whole.find("{\"type\":\"summary\"");
  EXPECT_EQ(merged, whole.substr(summary));
}

}  // namespace
