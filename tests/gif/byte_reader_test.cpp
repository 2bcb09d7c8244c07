#include "gif/byte_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "gif/scan_fixture.h"
#include "run/end_run.h"

namespace {

// Bytes that are never 0 and differ from one request to the next.
std::string Numbered(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) {
    bytes.push_back(static_cast<char>(1 + i % 251));
  }
  return bytes;
}

uint8_t NumberedAt(size_t offset) { return static_cast<uint8_t>(1 + offset % 251); }

TEST(ByteReaderTest, EmptyFileIsAtEndBeforeAnyRead) {
  ScanFixture f;
  f.Start("");
  EXPECT_EQ(f.Run.Reader.NumRead, 0u);
  EXPECT_EQ(f.Run.Reader.Pos, 0u);
  EXPECT_EQ(f.Run.Reader.TotalRead, 0u);
  EXPECT_TRUE(AtEnd(f.Run.Reader));
  EXPECT_EQ(NextByte(f.Run), 0);  // not the buffer's stale 0xEE
  EXPECT_TRUE(AtEnd(f.Run.Reader));
  EXPECT_TRUE(f.Dos.Requests.empty());  // nothing to ask for
}

// A file that fills its requests exactly is at its end after its last byte
// without a further request; the next byte refills without asking the file.
TEST(ByteReaderTest, FileOfWholeRequests) {
  for (DetailLevel level : {DetailLevel::Limited, DetailLevel::Medium}) {
    ScanFixture f(level);
    size_t size = f.Run.Reader.ReadSize * (level == DetailLevel::Limited ? 2 : 1);
    f.Start(Numbered(size));
    for (size_t i = 0; i < size; ++i) {
      ASSERT_FALSE(AtEnd(f.Run.Reader)) << i;
      ASSERT_EQ(NextByte(f.Run), NumberedAt(i)) << i;
    }
    EXPECT_EQ(f.Run.Reader.Pos, f.Run.Reader.ReadSize);
    EXPECT_TRUE(AtEnd(f.Run.Reader));
    size_t requests = f.Dos.Requests.size();
    EXPECT_EQ(requests, size / f.Run.Reader.ReadSize);

    EXPECT_EQ(NextByte(f.Run), 0);
    EXPECT_EQ(f.Dos.Requests.size(), requests);
    EXPECT_EQ(f.Run.Reader.NumRead, 0u);
    EXPECT_TRUE(AtEnd(f.Run.Reader));
  }
}

// 32769 bytes: the second request delivers one byte; every byte after it
// reads as 0, not as what the first request left in the buffer.
TEST(ByteReaderTest, OneByteBeyondAFullBuffer) {
  ScanFixture f(DetailLevel::Extensive);
  f.Start(Numbered(32769));
  SkipBytes(f.Run, 32768);
  EXPECT_FALSE(AtEnd(f.Run.Reader));
  EXPECT_EQ(NextByte(f.Run), NumberedAt(32768));
  EXPECT_EQ(f.Run.Reader.NumRead, 1u);
  EXPECT_EQ(f.Run.Reader.TotalRead, 32769u);
  EXPECT_TRUE(AtEnd(f.Run.Reader));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(NextByte(f.Run), 0) << i;
  EXPECT_TRUE(AtEnd(f.Run.Reader));
  EXPECT_EQ(f.Dos.Requests, (std::vector<size_t>{32768, 1}));
}

TEST(ByteReaderTest, ShortFileAfterLongerOneReadsZerosNotItsBytes) {
  ScanFixture f(DetailLevel::Limited);
  f.Start(Numbered(1024), "LONG.GIF");
  f.Start("GIF", "SHORT.GIF");
  EXPECT_EQ(NextWord(f.Run), 'G' | 'I' << 8);
  EXPECT_EQ(NextByte(f.Run), 'F');
  EXPECT_TRUE(AtEnd(f.Run.Reader));
  for (size_t i = 3; i < 1024; ++i) ASSERT_EQ(NextByte(f.Run), 0) << i;
  EXPECT_EQ(f.Dos.Requests.size(), 1u);
}

TEST(ByteReaderTest, WordAcrossTwoRequests) {
  ScanFixture f(DetailLevel::Limited);
  std::string bytes = Numbered(1025);
  bytes[1023] = '\x34';
  bytes[1024] = '\x12';
  f.Start(bytes);
  SkipBytes(f.Run, 1023);
  EXPECT_EQ(NextWord(f.Run), 0x1234);
  EXPECT_EQ(f.Dos.Requests.size(), 2u);
  EXPECT_TRUE(AtEnd(f.Run.Reader));
}

// SkipBytes moves Pos alone while the bytes lie among those delivered,
// and reads on through a refill otherwise; both land on the same byte.
TEST(ByteReaderTest, SkipBytesInsideAndAcrossTheBuffer) {
  struct Case {
    size_t Before;  // bytes read first
    size_t Count;
    size_t Requests;  // after the skip
  };
  const Case cases[] = {
      {0, 0, 1},        {10, 0, 1},      {10, 255, 1},
      {1024 - 255, 255, 1},  // ends at the end of the buffer
      {1024 - 254, 255, 2},  // one byte beyond it
      {1023, 255, 2},   {1024, 1, 2},    {0, 1024, 1},
      {0, 1025, 2},     {0, 2000, 2},
  };
  for (const Case& c : cases) {
    ScanFixture f(DetailLevel::Limited);
    f.Start(Numbered(3000));
    SkipBytes(f.Run, c.Before);
    SkipBytes(f.Run, c.Count);
    EXPECT_EQ(f.Dos.Requests.size(), c.Requests) << c.Before << "+" << c.Count;
    EXPECT_EQ(NextByte(f.Run), NumberedAt(c.Before + c.Count))
        << c.Before << "+" << c.Count;
  }
}

TEST(ByteReaderTest, SkipToTheEndCountsAsConsumed) {
  ScanFixture f;
  f.Start(Numbered(600));
  SkipBytes(f.Run, 599);
  EXPECT_FALSE(AtEnd(f.Run.Reader));
  SkipBytes(f.Run, 1);
  EXPECT_TRUE(AtEnd(f.Run.Reader));
  SkipBytes(f.Run, 255);  // beyond the end: no fault, still at the end
  EXPECT_TRUE(AtEnd(f.Run.Reader));
  EXPECT_EQ(NextByte(f.Run), 0);
}

// A file that shrank after it was opened ends where its reads end.
TEST(ByteReaderTest, ShrunkFileEndsAtItsLastByte) {
  ScanFixture f;
  f.Open(Numbered(100));
  f.Run.Reader.FileSize = 5000;  // its size when it was opened
  Refill(f.Run);
  EXPECT_EQ(f.Run.Reader.FileSize, 100u);
  SkipBytes(f.Run, 99);
  EXPECT_FALSE(AtEnd(f.Run.Reader));
  NextByte(f.Run);
  EXPECT_TRUE(AtEnd(f.Run.Reader));
}

TEST(ByteReaderTest, ReadFailureEndsTheRunNamingTheFile) {
  ScanFixture f;
  f.Dos.Faults.FailReadAt["/BAD.GIF"] = 40000;
  std::string name = "BAD.GIF";
  f.Start(Numbered(50000), name);
  try {
    SkipBytes(f.Run, 32768);
    NextByte(f.Run);
    FAIL() << "the run went on";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.Status, StatusFatal);
    EXPECT_EQ(end.Failure.Code, EIO);
    EXPECT_EQ(end.Failure.Name, name);
  }
}

// The pass leaves a failed open pending with no handle: the first refill
// ends the run without asking for a read.
TEST(ByteReaderTest, FileThatFailedToOpenEndsTheRunAtItsRefill) {
  ScanFixture f;
  f.Run.Reader.File = -1;
  SetIoError(f.Run.Dos, EACCES, "GONE.GIF");
  try {
    Refill(f.Run);
    FAIL() << "the run went on";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.Failure.Code, EACCES);
    EXPECT_EQ(end.Failure.Name, "GONE.GIF");
  }
  EXPECT_TRUE(f.Dos.Requests.empty());
}

}  // namespace
