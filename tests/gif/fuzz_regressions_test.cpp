// Every input the fuzz target once failed on, replayed through the same
// per-file check at every level: a finding, once fixed, stays fixed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/one_file.h"

namespace {

namespace fs = std::filesystem;

// The inputs live in the source tree, beside the fuzz target.
fs::path RegressionDirectory() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
         "regressions";
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzRegressions, EveryFindingStaysFixed) {
  std::vector<fs::path> inputs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(RegressionDirectory(), error)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  if (inputs.empty()) {
    GTEST_SKIP() << "no regression inputs in " << RegressionDirectory();
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    EXPECT_EQ(CheckOneFile(ReadWhole(input)), "") << input.filename();
  }
}

}  // namespace
