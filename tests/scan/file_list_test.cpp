/*
 * Checks the file list of a scan from two sides. The BuildFileList tests fill an in-memory volume,
 * set the mask, build the list and walk it from scan.FileList along Next; the caller owns that
 * list and gives it back with FreeFileList. The SortFileList tests link records that live in a
 * vector, so they have nothing to free, and follow the returned head, which need not be the first
 * record delivered. Where names repeat, the stamp tells which record came out where.
 */
#include "scan/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/memory_services.h"
#include "platform/run_io.h"
#include "report/report.h"
#include "scan/scan_context.h"

namespace {

std::vector<std::string> ListedNames(const std::vector<std::string>& delivered,
                                     const std::string& mask = "*") {
  MemoryServices memory;
  for (const std::string& name : delivered) memory.AddFile("/" + name, "");
  RunIo io(memory);
  ReportContext report(io);
  ScanContext scan(io, memory, memory.Tuning());
  scan.Masks = mask;
  uint64_t count = BuildFileList(scan, report);
  std::vector<std::string> names;
  for (FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    names.push_back(r->Name);
  }
  EXPECT_EQ(count, names.size());
  // The names were copied out above, since the records go here. The io, report and scan objects
  // are still alive at the count below, so they may hold no blocks of their own either.
  FreeFileList(io, scan.FileList);
  EXPECT_EQ(memory.LiveBlocks, 0u);
  return names;
}

TEST(BuildFileList, ListsInByteOrderOfNames) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(ListedNames({}), Names{});
  EXPECT_EQ(ListedNames({"ONE.GIF"}), Names{"ONE.GIF"});
  EXPECT_EQ(ListedNames({"C.GIF", "A.GIF", "B.GIF"}),
            (Names{"A.GIF", "B.GIF", "C.GIF"}));
  // The byte after the A decides: '-' is 2Dh, '.' 2Eh, '1' 31h and 'B' 42h.
  Names expected{"A-1.GIF", "A.GIF", "A1.GIF", "AB.GIF"};
  EXPECT_EQ(ListedNames({"AB.GIF", "A1.GIF", "A.GIF", "A-1.GIF"}), expected);
  EXPECT_EQ(ListedNames({"A.GIF", "A-1.GIF", "AB.GIF", "A1.GIF"}), expected);
  // No case folding and no locale: capitals first, bytes from 80h last.
  EXPECT_EQ(ListedNames({"\xC3\xA9t\xC3\xA9.gif", "ant.gif", "Zoo.gif"}),
            (Names{"Zoo.gif", "ant.gif", "\xC3\xA9t\xC3\xA9.gif"}));
  // The mask, unlike the order, ignores case: *.GIF takes a.gif and b.gif.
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
  RunIo io(memory);
  ReportContext report(io);
  ScanContext scan(io, memory, memory.Tuning());
  scan.Masks = "*.gif";
  // All six names end in .gif, so the three missing ones are left out for what they are: the dot
  // name, the system file and the directory.
  EXPECT_EQ(BuildFileList(scan, report), 3u);
  EXPECT_EQ(scan.FileList->Name, "archived.gif");
  EXPECT_EQ(scan.FileList->Next->Name, "plain.gif");
  EXPECT_EQ(scan.FileList->Next->Next->Name, "readonly.gif");
  FreeFileList(io, scan.FileList);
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
  // Linked only once the vector is complete, as growing it would move the records and leave Next
  // dangling.
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    records[i].Next = &records[i + 1];
  }
  std::vector<uint32_t> order;
  for (FileRecord* r = SortFileList(&records[0], records.size()); r != nullptr; r = r->Next) {
    order.push_back(r->Stamp);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 1, 3, 5}));
}

TEST(SortFileList, SortsAHundredThousandNames) {
  // Delivered in a scrambled order; the list must come out sorted.
  std::vector<FileRecord> records(100000);
  for (size_t i = 0; i < records.size(); ++i) {
    // 7919 shares no factor with 100000, so each number from 0 to 99999 comes up once: i = 13
    // gives 102947, hence "2947". Sorted as text, "10" comes before "2".
    records[i].Name = std::to_string((i * 7919) % records.size());
    records[i].Next = i + 1 < records.size() ? &records[i + 1] : nullptr;
  }
  FileRecord* head = SortFileList(&records[0], records.size());
  // Starts at one for the head, as the loop stops on the last record without counting it. A record
  // lost in the sort shows in the total.
  size_t count = 1;
  for (FileRecord* r = head; r->Next != nullptr; r = r->Next, ++count) {
    ASSERT_FALSE(NameLess(r->Next->Name, r->Name));
  }
  EXPECT_EQ(count, records.size());
}

// The order is the byte order of the whole names, whatever their first
// eight bytes share: names that differ only past them, names that are a
// prefix of another, bytes of 0 and of FFh where the key is padded, and
// equal names in their order of delivery.
TEST(SortFileList, OrdersByWholeNamesAsTheKeysSay) {
  // Names holding a zero byte are given with their length, as a plain literal would end at the
  // zero.
  const std::vector<std::string> names = {
      "",
      std::string(1, '\0'),
      std::string(9, '\0'),
      "a",
      std::string("a\0", 2),
      std::string("a\0b", 3),
      "a\x01",
      "IMG0001",
      "IMG00001",
      "IMG00001.GIF",
      "IMG00001.GIF",
      "IMG00001.gif",
      "IMG00001.GIF.bak",
      "IMG00002",
      "IMG0000",
      "IMG000011",
      "abcdefgh",
      "abcdefgh",
      "abcdefg",
      "abcdefgi",
      "abcdefgg\xFF",
      "\xFF",
      "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
      "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01",
      "\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
      "\x7F",
      "\x80",
      "holiday-2023-08-01-001.gif",
      "holiday-2023-08-01-010.gif",
      "holiday-2023-08-01-002.gif",
      "holiday-2023",
  };
  // A fixed seed, carried on from round to round: each round has its own order, and a failing
  // round comes back the same in the next run.
  uint64_t state = 99;
  for (int round = 0; round < 50; ++round) {
    // Delivered in a scrambled order; stamps tell the records apart.
    std::vector<size_t> delivery(names.size());
    for (size_t i = 0; i < delivery.size(); ++i) delivery[i] = i;
    // Fisher-Yates shuffle: place i - 1 swaps with one of the places 0 to i - 1.
    for (size_t i = delivery.size(); i > 1; --i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // Takes the high bits, because the low bits of such a generator repeat after short periods.
      std::swap(delivery[i - 1], delivery[(state >> 33) % i]);
    }
    std::vector<FileRecord> records;
    for (size_t i : delivery) {
      records.push_back(Record(names[i], static_cast<uint32_t>(i)));
    }
    for (size_t i = 0; i + 1 < records.size(); ++i) {
      records[i].Next = &records[i + 1];
    }
    // Starts from the delivery, not from 0, 1, 2, ..., so that the stable sort leaves equal names,
    // such as the two "abcdefgh", in the order they were delivered.
    std::vector<size_t> expected = delivery;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](size_t a, size_t b) { return names[a] < names[b]; });
    std::vector<size_t> order;
    for (FileRecord* r = SortFileList(&records[0], records.size()); r != nullptr; r = r->Next) {
      order.push_back(r->Stamp);
    }
    ASSERT_EQ(order, expected) << "round " << round;
  }
}

}  // namespace
