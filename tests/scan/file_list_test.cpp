#include "scan/file_list.h"

#include <gtest/gtest.h>

#include "support/memory_services.h"
#include "platform/output.h"
#include "report/report.h"
#include "scan/scan_context.h"

namespace {

std::vector<std::string> ListedNames(const std::vector<std::string>& delivered,
                                     const std::string& mask = "*") {
  MemoryServices memory;
  for (const std::string& name : delivered) memory.AddFile("/" + name, "");
  Output out(memory);
  ReportContext report(out);
  ScanContext scan(out);
  scan.FileMask = mask;
  uint64_t count = BuildFileList(scan, report);
  std::vector<std::string> names;
  for (FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    names.push_back(r->Name);
  }
  EXPECT_EQ(count, names.size());
  FreeFileList(out, scan.FileList);
  EXPECT_EQ(memory.LiveBlocks, 0u);
  return names;
}

TEST(BuildFileList, ListsInByteOrderOfNames) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(ListedNames({}), Names{});
  EXPECT_EQ(ListedNames({"ONE.GIF"}), Names{"ONE.GIF"});
  EXPECT_EQ(ListedNames({"C.GIF", "A.GIF", "B.GIF"}),
            (Names{"A.GIF", "B.GIF", "C.GIF"}));
  Names expected{"A-1.GIF", "A.GIF", "A1.GIF", "AB.GIF"};
  EXPECT_EQ(ListedNames({"AB.GIF", "A1.GIF", "A.GIF", "A-1.GIF"}), expected);
  EXPECT_EQ(ListedNames({"A.GIF", "A-1.GIF", "AB.GIF", "A1.GIF"}), expected);
  // No case folding and no locale: capitals first, bytes from 80h last.
  EXPECT_EQ(ListedNames({"\xC3\xA9t\xC3\xA9.gif", "ant.gif", "Zoo.gif"}),
            (Names{"Zoo.gif", "ant.gif", "\xC3\xA9t\xC3\xA9.gif"}));
  EXPECT_EQ(ListedNames({"b.gif", "a.txt", "a.gif"}, "*.GIF"),
            (Names{"a.gif", "b.gif"}));
}

TEST(BuildFileList, ListsOnlyOrdinaryFiles) {
  MemoryServices memory;
  memory.AddFile("/plain.gif", "");
  memory.AddFile("/readonly.gif", "", 0, AttrReadOnly);
  memory.AddFile("/archived.gif", "", 0, AttrArchive);
  memory.AddFile("/.hidden.gif", "");
  memory.AddFile("/system.gif", "", 0, AttrSystem);
  memory.AddDirectory("/dir.gif");
  Output out(memory);
  ReportContext report(out);
  ScanContext scan(out);
  scan.FileMask = "*.gif";
  EXPECT_EQ(BuildFileList(scan, report), 3u);
  EXPECT_EQ(scan.FileList->Name, "archived.gif");
  EXPECT_EQ(scan.FileList->Next->Name, "plain.gif");
  EXPECT_EQ(scan.FileList->Next->Next->Name, "readonly.gif");
  FreeFileList(out, scan.FileList);
}

FileRecord Record(const std::string& name, uint32_t stamp) {
  FileRecord record;
  record.Name = name;
  record.Stamp = stamp;
  return record;
}

TEST(SortFileList, KeepsEqualNamesInDeliveryOrder) {
  std::vector<FileRecord> records = {
      Record("B", 1), Record("A", 2), Record("B", 3),
      Record("A", 4), Record("B", 5)};
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    records[i].Next = &records[i + 1];
  }
  std::vector<uint32_t> order;
  for (FileRecord* r = SortFileList(&records[0]); r != nullptr; r = r->Next) {
    order.push_back(r->Stamp);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 1, 3, 5}));
}

TEST(SortFileList, SortsAHundredThousandNames) {
  // Delivered in a scrambled order; the list must come out sorted.
  std::vector<FileRecord> records(100000);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].Name = std::to_string((i * 7919) % records.size());
    records[i].Next = i + 1 < records.size() ? &records[i + 1] : nullptr;
  }
  FileRecord* head = SortFileList(&records[0]);
  size_t count = 1;
  for (FileRecord* r = head; r->Next != nullptr; r = r->Next, ++count) {
    ASSERT_FALSE(NameLess(r->Next->Name, r->Name));
  }
  EXPECT_EQ(count, records.size());
}

}  // namespace
