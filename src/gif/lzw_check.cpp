#include "gif/lzw_check.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned MaxWidth = 12;
constexpr unsigned UnusableCodeSize = MaxWidth;
constexpr uint64_t NoThreshold = UINT64_MAX;

// Where the width grows; at the widest, where the table is full, which the
// loop tells apart on that rare path rather than by a test per code.
unsigned GrowPoint(unsigned width) { return 1u << width; }

void AddFinding(LzwResult& result, LzwFindingKind kind, LzwSeverity severity,
                uint64_t offset, uint64_t count) {
  if (severity == LzwSeverity::Error) result.Failed = true;
  if (result.FindingCount == LzwMaxFindings) return;
  LzwFinding& finding = result.Findings[result.FindingCount++];
  finding.Kind = kind;
  finding.Severity = severity;
  finding.Offset = offset;
  finding.Count = count;
}

#if defined(__has_builtin)
#if __has_builtin(__builtin_expect_with_probability)
#define TROVIK_EVEN_CHOICE_HINT 1
#endif
#endif

// `first` ? a : b, told to the compiler as a choice as likely one way as
// the other, so that it makes a select of it rather than a branch; a
// compiler without the hint makes what it will.
inline LzwEntry EvenChoice(bool first, LzwEntry a, LzwEntry b) {
#ifdef TROVIK_EVEN_CHOICE_HINT
  return __builtin_expect_with_probability(first, 1, 0.5) ? a : b;
#else
  return first ? a : b;
#endif
}

// Eight bytes of the stream as the low 64 bits of the buffer: the first
// byte is the least significant.
uint64_t LoadLittleEndian(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

uint16_t FirstIndex(LzwEntry entry) { return static_cast<uint16_t>(entry >> 16); }
uint16_t Length(LzwEntry entry) { return static_cast<uint16_t>(entry); }

// The largest entry whose first index is at most largest: a comparison of
// whole entries then tells a larger first index without taking it out.
LzwEntry LargestBound(unsigned largest) { return largest << 16 | 0xFFFFu; }

// After a clear code, and at the start, which reads as if one had come.
void Reset(LzwCheck& check) {
  check.Width = check.MinCodeSize + 1;
  check.GrowAt = GrowPoint(check.Width);
  check.Next = check.Clear + 1;
}

// Where an index beyond the colour table shows; only the codes that begin
// before the last pixel count, as the pixels of the others are not drawn.
void NoteLargest(LzwCheck& check, LzwEntry entry, uint64_t pixelsBefore,
                 uint64_t offset) {
  if (pixelsBefore >= check.Expected) return;
  check.Largest = FirstIndex(entry);
  if (check.ColourCount != 0 && check.Largest >= check.ColourCount &&
      check.ColourFinding == LzwMaxFindings) {
    check.ColourFinding = check.Result.FindingCount;
    AddFinding(check.Result, LzwFindingKind::ColourIndexBeyondTable,
               LzwSeverity::Warning, offset, check.Largest);
  }
}

// The state lives in locals for the loop and goes back to the check at the
// end of every stretch, so that the hot path touches registers and the
// table alone: per code a load of its entry, a store of the entry it adds,
// and four comparisons that are nearly always false. Nothing the loop
// carries from code to code goes through memory: the entry of a code equal
// to the next free one (the KwKwK case, most codes of long runs of one
// colour) is the previous entry plus one, taken from the register, not
// stored and loaded back, which would put a store and a load on the path
// from each code to the next.
void Decode(LzwCheck& check, const uint8_t* data, size_t size,
            uint64_t offset) {
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  LzwEntry* const table = check.Table;
  const unsigned clear = check.Clear;
  uint64_t bits = check.BitBuffer;
  unsigned count = check.BitCount;
  unsigned width = check.Width;
  uint32_t mask = (1u << width) - 1;
  unsigned next = check.Next;
  unsigned growAt = check.GrowAt;
  LzwEntry previous = check.Previous;
  uint64_t pixels = check.Pixels;
  uint64_t threshold = check.Threshold;
  unsigned largest = check.Largest;
  LzwEntry largestBound = LargestBound(largest);
  LzwState state = LzwState::Decoding;

  // The byte holding the last bit of the code just taken; it always lies
  // in this stretch, as a code that the earlier bytes completed was taken
  // with them.
  auto codeOffset = [&]() {
    uint64_t consumed = static_cast<uint64_t>(p - data) * 8 - count;
    return offset + (consumed - 1) / 8;
  };

  for (;;) {
    if (count < width) {
      if (end - p >= 8) {
        // Whole bytes up to 56 or more bits; the bytes above that are
        // loaded again next time at the same place.
        bits |= LoadLittleEndian(p) << count;
        p += (63 - count) >> 3;
        count |= 56;
      } else {
        while (count <= 56 && p < end) {
          bits |= static_cast<uint64_t>(*p++) << count;
          count += 8;
        }
        if (count < width) break;
      }
    }
    const unsigned code = static_cast<unsigned>(bits) & mask;
    bits >>= width;
    count -= width;

    // A code equal to next is KwKwK (below): right after a clear, where
    // there is no previous code, next is the end code.
    if (code > next || code - clear < 2u) {
      if (code == clear) {
        width = check.MinCodeSize + 1;
        mask = (1u << width) - 1;
        growAt = GrowPoint(width);
        next = clear + 1;
        continue;
      }
      if (code == clear + 1) {
        LzwResult& result = check.Result;
        result.EndCode = true;
        result.EndCodeOffset = codeOffset();
        result.BytesAfterEndCode = count / 8 + static_cast<uint64_t>(end - p);
        check.AfterEndOffset = result.EndCodeOffset + 1;
        state = LzwState::Ended;
        break;
      }
      AddFinding(check.Result, LzwFindingKind::CodeBeyondTable,
                 pixels >= check.Expected ? LzwSeverity::Warning
                                          : LzwSeverity::Error,
                 codeOffset(), code);
      state = LzwState::Stopped;
      break;
    }

    // The entry this code adds, the previous string and its first index
    // again, is also the string of a KwKwK code. Both values are at hand
    // (any code lies within the table, whose every entry holds a value
    // from its start), so the hint asks for a select: a branch mispredicts
    // where runs and edges alternate.
    // Right after a clear code this writes the end code's slot, which is
    // never read: the first code adds no entry.
    const LzwEntry added = previous + 1;
    const LzwEntry loaded = table[code];
    const LzwEntry entry = EvenChoice(code < next, loaded, added);
    table[next] = added;
    ++next;
    previous = entry;
    pixels += Length(entry);
    // The first index above the largest: the entry above the bound.
    if (entry > largestBound) {
      check.Largest = static_cast<uint16_t>(largest);
      NoteLargest(check, entry, pixels - Length(entry), codeOffset());
      largest = check.Largest;
      largestBound = LargestBound(largest);
    }
    if (pixels >= threshold) {
      check.SuperfluousOffset = codeOffset();
      threshold = NoThreshold;
    }
    if (next >= growAt) {
      if (width < MaxWidth) {
        ++width;
        mask = (1u << width) - 1;
        growAt = GrowPoint(width);
      } else {
        // Full: the slot past the end takes the writes from now on.
        next = LzwMaxCodes;
      }
    }
  }

  check.BitBuffer = bits;
  check.BitCount = count;
  check.Width = width;
  check.Next = next;
  check.GrowAt = growAt;
  check.Previous = previous;
  check.Pixels = pixels;
  check.Threshold = threshold;
  check.Largest = static_cast<uint16_t>(largest);
  check.State = state;
}

}  // namespace

void StartLzwCheck(LzwCheck& check, uint8_t minCodeSize,
                   uint64_t expectedPixels, unsigned colourCount,
                   uint64_t minCodeSizeOffset) {
  check.Result = LzwResult{};
  check.Result.Expected = expectedPixels;
  check.BitBuffer = 0;
  check.BitCount = 0;
  check.Pixels = 0;
  check.Expected = expectedPixels;
  check.Threshold = expectedPixels + 1;
  check.ColourCount = colourCount;
  check.Largest = 0;
  check.ColourFinding = LzwMaxFindings;
  check.SuperfluousOffset = 0;
  check.AfterEndOffset = 0;
  check.DataEnd = minCodeSizeOffset + 1;
  check.MinCodeSize = minCodeSize;
  check.State = LzwState::Decoding;
  if (minCodeSize >= UnusableCodeSize) {
    AddFinding(check.Result, LzwFindingKind::MinCodeSizeUnusable,
               LzwSeverity::Error, minCodeSizeOffset, minCodeSize);
    check.State = LzwState::Stopped;
    return;
  }
  if (minCodeSize < 2 || minCodeSize > 8)
    AddFinding(check.Result, LzwFindingKind::MinCodeSizeUnusual,
               LzwSeverity::Warning, minCodeSizeOffset, minCodeSize);
  check.Clear = 1u << minCodeSize;
  for (unsigned i = 0; i < check.Clear; ++i) check.Table[i] = i << 16 | 1;
  check.Previous = 0;
  Reset(check);
}

// The decoding loop, inlined here, ran a quarter slower or faster as the
// code the linker placed before it grew by a few bytes (--check -m of a
// noise animation on eight threads: 0.22 s or 0.29 s); on a cache line's
// start it is the fast one. A compiler without the attribute places it
// where it will.
#if defined(__GNUC__)
#define TROVIK_LINE_START __attribute__((aligned(64)))
#else
#define TROVIK_LINE_START
#endif

TROVIK_LINE_START
void FeedLzwCheck(LzwCheck& check, const uint8_t* data, size_t size,
                  uint64_t offsetOfFirstByte) {
  check.DataEnd = offsetOfFirstByte + size;
  if (size == 0) return;
  switch (check.State) {
    case LzwState::Decoding:
      Decode(check, data, size, offsetOfFirstByte);
      return;
    case LzwState::Ended:
      if (check.Result.BytesAfterEndCode == 0)
        check.AfterEndOffset = offsetOfFirstByte;
      check.Result.BytesAfterEndCode += size;
      return;
    case LzwState::Stopped:
      return;
  }
}

const LzwResult& FinishLzwCheck(LzwCheck& check, bool cutByEndOfFile) {
  LzwResult& result = check.Result;
  result.Pixels = check.Pixels;
  result.LargestIndex = check.Largest;
  const uint64_t expected = check.Expected;
  const uint64_t missing = expected > check.Pixels ? expected - check.Pixels : 0;
  if (check.State == LzwState::Decoding) {
    if (missing > 0)
      AddFinding(result,
                 cutByEndOfFile ? LzwFindingKind::DataCutByEndOfFile
                                : LzwFindingKind::PixelsMissing,
                 LzwSeverity::Error, check.DataEnd, missing);
    else
      AddFinding(result, LzwFindingKind::NoEndCode, LzwSeverity::Warning,
                 check.DataEnd, 0);
  } else if (check.State == LzwState::Ended) {
    if (missing > 0)
      AddFinding(result, LzwFindingKind::PixelsMissing, LzwSeverity::Error,
                 result.EndCodeOffset, missing);
    if (result.BytesAfterEndCode > 0)
      AddFinding(result, LzwFindingKind::BytesAfterEndCode,
                 LzwSeverity::Warning, check.AfterEndOffset,
                 result.BytesAfterEndCode);
  }
  if (check.Pixels > expected)
    AddFinding(result, LzwFindingKind::PixelsSuperfluous, LzwSeverity::Warning,
               check.SuperfluousOffset, check.Pixels - expected);
  if (check.ColourFinding < result.FindingCount)
    result.Findings[check.ColourFinding].Count = check.Largest;
  // An insertion sort keeps findings of the same offset in their order, as
  // std::stable_sort would, without the buffer that one asks for per image.
  for (unsigned i = 1; i < result.FindingCount; ++i) {
    LzwFinding finding = result.Findings[i];
    unsigned j = i;
    for (; j > 0 && result.Findings[j - 1].Offset > finding.Offset; --j)
      result.Findings[j] = result.Findings[j - 1];
    result.Findings[j] = finding;
  }
  return result;
}
