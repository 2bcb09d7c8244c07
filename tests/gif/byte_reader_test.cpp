#include "gif/byte_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/walk_fixture.h"
#include "platform/end_run.h"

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
  ReaderFixture f;
  f.Start("");
  EXPECT_EQ(f.Reader.NumRead, 0u);
  EXPECT_EQ(f.Reader.Pos, 0u);
  EXPECT_EQ(f.Reader.TotalRead, 0u);
  EXPECT_TRUE(AtEnd(f.Reader));
  EXPECT_EQ(NextByte(f.Reader), 0);  // not the buffer's stale 0xEE
  EXPECT_TRUE(AtEnd(f.Reader));
  EXPECT_TRUE(f.Memory.Requests.empty());  // nothing to ask for
}

// A file that fills its requests exactly is at its end after its last byte
// without a further request; the next byte refills without asking the file.
TEST(ByteReaderTest, FileOfWholeRequests) {
  for (DetailLevel level : {DetailLevel::Limited, DetailLevel::Medium}) {
    ReaderFixture f(level);
    size_t size = f.Reader.ReadSize * (level == DetailLevel::Limited ? 2 : 1);
    f.Start(Numbered(size));
    for (size_t i = 0; i < size; ++i) {
      ASSERT_FALSE(AtEnd(f.Reader)) << i;
      ASSERT_EQ(NextByte(f.Reader), NumberedAt(i)) << i;
    }
    EXPECT_EQ(f.Reader.Pos, f.Reader.ReadSize);
    EXPECT_TRUE(AtEnd(f.Reader));
    size_t requests = f.Memory.Requests.size();
    EXPECT_EQ(requests, size / f.Reader.ReadSize);

    EXPECT_EQ(NextByte(f.Reader), 0);
    EXPECT_EQ(f.Memory.Requests.size(), requests);
    EXPECT_EQ(f.Reader.NumRead, 0u);
    EXPECT_TRUE(AtEnd(f.Reader));
  }
}

// 32769 bytes: the second request delivers one byte; every byte after it
// reads as 0, not as what the first request left in the buffer.
TEST(ByteReaderTest, OneByteBeyondAFullBuffer) {
  ReaderFixture f(DetailLevel::Extensive);
  f.Start(Numbered(32769));
  SkipBytes(f.Reader, 32768);
  EXPECT_FALSE(AtEnd(f.Reader));
  EXPECT_EQ(NextByte(f.Reader), NumberedAt(32768));
  EXPECT_EQ(f.Reader.NumRead, 1u);
  EXPECT_EQ(f.Reader.TotalRead, 32769u);
  EXPECT_TRUE(AtEnd(f.Reader));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(NextByte(f.Reader), 0) << i;
  EXPECT_TRUE(AtEnd(f.Reader));
  EXPECT_EQ(f.Memory.Requests, (std::vector<size_t>{32768, 1}));
}

TEST(ByteReaderTest, ShortFileAfterLongerOneReadsZerosNotItsBytes) {
  ReaderFixture f(DetailLevel::Limited);
  f.Start(Numbered(1024), "LONG.GIF");
  f.Start("GIF", "SHORT.GIF");
  EXPECT_EQ(NextWord(f.Reader), 'G' | 'I' << 8);
  EXPECT_EQ(NextByte(f.Reader), 'F');
  EXPECT_TRUE(AtEnd(f.Reader));
  for (size_t i = 3; i < 1024; ++i) ASSERT_EQ(NextByte(f.Reader), 0) << i;
  EXPECT_EQ(f.Memory.Requests.size(), 1u);
}

TEST(ByteReaderTest, WordAcrossTwoRequests) {
  ReaderFixture f(DetailLevel::Limited);
  std::string bytes = Numbered(1025);
  bytes[1023] = '\x34';
  bytes[1024] = '\x12';
  f.Start(bytes);
  SkipBytes(f.Reader, 1023);
  EXPECT_EQ(NextWord(f.Reader), 0x1234);
  EXPECT_EQ(f.Memory.Requests.size(), 2u);
  EXPECT_TRUE(AtEnd(f.Reader));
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
    ReaderFixture f(DetailLevel::Limited);
    f.Start(Numbered(3000));
    SkipBytes(f.Reader, c.Before);
    SkipBytes(f.Reader, c.Count);
    EXPECT_EQ(f.Memory.Requests.size(), c.Requests) << c.Before << "+" << c.Count;
    EXPECT_EQ(NextByte(f.Reader), NumberedAt(c.Before + c.Count))
        << c.Before << "+" << c.Count;
  }
}

TEST(ByteReaderTest, SkipToTheEndCountsAsConsumed) {
  ReaderFixture f;
  f.Start(Numbered(600));
  SkipBytes(f.Reader, 599);
  EXPECT_FALSE(AtEnd(f.Reader));
  SkipBytes(f.Reader, 1);
  EXPECT_TRUE(AtEnd(f.Reader));
  SkipBytes(f.Reader, 255);  // beyond the end: no fault, still at the end
  EXPECT_TRUE(AtEnd(f.Reader));
  EXPECT_EQ(NextByte(f.Reader), 0);
}

// A file that shrank after it was opened ends where its reads end.
TEST(ByteReaderTest, ShrunkFileEndsAtItsLastByte) {
  ReaderFixture f;
  f.Memory.Faults.StaleSize["/A.GIF"] = 5000;  // its size when it was opened
  f.Start(Numbered(100));
  EXPECT_EQ(f.Reader.FileSize, 100u);
  SkipBytes(f.Reader, 99);
  EXPECT_FALSE(AtEnd(f.Reader));
  NextByte(f.Reader);
  EXPECT_TRUE(AtEnd(f.Reader));
}

// A failed read is the file's failure, not the run's: the reader throws
// it to whoever started the file, and nothing of the run is pending.
TEST(ByteReaderTest, AReadFailureEndsTheFileNotTheRun) {
  ReaderFixture f;
  f.Memory.Faults.FailReadAt["/BAD.GIF"] = 40000;
  f.Start(Numbered(50000), "BAD.GIF");
  try {
    SkipBytes(f.Reader, 32768);
    NextByte(f.Reader);
    FAIL() << "the file went on";
  } catch (const FileNotRead& failure) {
    EXPECT_EQ(failure.Code, EIO);
  }
  EXPECT_EQ(f.Reader.Io.Pending.Code, 0);
}

// A failed open has no handle: the first refill ends the file without
// asking for a read. A failure of the run already pending (a report that
// could not be written) comes first and ends the run.
TEST(ByteReaderTest, FileThatFailedToOpenEndsAtItsRefill) {
  ReaderFixture f;
  f.Memory.AddFile("/GONE.GIF", "GIF89a");
  f.Memory.Faults.FailOpen["/GONE.GIF"] = EACCES;
  try {
    StartFile(f.Reader, "GONE.GIF");
    FAIL() << "the file went on";
  } catch (const FileNotRead& failure) {
    EXPECT_EQ(failure.Code, EACCES);
  }
  EXPECT_EQ(f.Reader.File, -1);
  EXPECT_TRUE(f.Memory.Requests.empty());

  SetIoError(f.Reader.Io, ENOSPC, "standard output");
  try {
    StartFile(f.Reader, "GONE.GIF");
    FAIL() << "the run went on";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.Status, StatusFatal);
    EXPECT_EQ(end.Failure.Code, ENOSPC);
  }
}

// Taking bytes from the buffer leaves the reader exactly where as many
// calls of NextByte would, and declines where those calls would make a
// request: past the bytes delivered, or at a request's end with more of
// the file to come (and at a file's end short of the bytes asked for).
TEST(ByteReaderTest, TakeDeliveredIsNextByteWithoutTheCalls) {
  struct Case {
    size_t FileSize;
    size_t Skip;
    size_t Count;
  };
  const Case cases[] = {
      {2000, 0, 13},    {2000, 1011, 13}, {2000, 1010, 13}, {2000, 1012, 13},
      {1024, 1011, 13}, {1024, 1012, 13}, {12, 0, 13},      {13, 0, 13},
      {0, 0, 13},       {2000, 0, 0},     {2000, 1024, 13}, {1030, 1020, 4},
  };
  for (const Case& c : cases) {
    ReaderFixture taken(DetailLevel::Limited);
    ReaderFixture stepped(DetailLevel::Limited);
    ASSERT_EQ(taken.Reader.ReadSize, 1024u);
    taken.Start(Numbered(c.FileSize));
    stepped.Start(Numbered(c.FileSize));
    SkipBytes(taken.Reader, c.Skip);
    SkipBytes(stepped.Reader, c.Skip);
    std::string want;
    for (size_t i = 0; i < c.Count; ++i) {
      want.push_back(static_cast<char>(NextByte(stepped.Reader)));
    }
    bool stepRequested =
        stepped.Memory.Requests.size() != taken.Memory.Requests.size();
    const uint8_t* bytes = TakeDelivered(taken.Reader, c.Count);
    std::string at = std::to_string(c.FileSize) + " " + std::to_string(c.Skip);
    if (bytes == nullptr) {
      // Declined only where NextByte had to ask, or read past the end.
      EXPECT_TRUE(stepRequested || c.Skip + c.Count > c.FileSize) << at;
      continue;
    }
    EXPECT_FALSE(stepRequested) << at;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), c.Count), want)
        << at;
    EXPECT_EQ(taken.Reader.Pos, stepped.Reader.Pos) << at;
    EXPECT_EQ(taken.Reader.NumRead, stepped.Reader.NumRead) << at;
    EXPECT_EQ(Offset(taken.Reader), Offset(stepped.Reader)) << at;
    EXPECT_EQ(AtEnd(taken.Reader), AtEnd(stepped.Reader)) << at;
  }
}

}  // namespace
