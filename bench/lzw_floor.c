/* trovik_lzw_floor [-n] PATH...
 *
 * The floor of --check: the least work that still counts the codes and
 * pixels of every image's LZW data. Per table entry only the length of
 * its string, in 16 bits: a new entry is one longer than the previous
 * code's, a code equal to the next free entry (its string not yet in the
 * table) is one longer than the previous code, and the pixels are the sum
 * of the lengths. Nothing is checked beyond what the count needs, and no
 * pixel is written: the corpora it runs on are sound.
 *
 * Each file is read whole into one buffer; each image's sub-blocks are
 * moved together in that buffer, their length bytes dropped, so that the
 * loop reads its codes from one stretch of memory eight bytes at a time.
 * With -n the files are read, walked and their data moved together, but
 * not decoded: the run to subtract from the one with it, as trovik -m is
 * subtracted from trovik --check -m.
 *
 * A PATH that is a directory stands for its files whose names end in .gif
 * in any case; any other PATH is one file. It prints one JSON object: the
 * images, the codes (every code read, clear and end codes included), the
 * pixels, and the nanoseconds the loop took a code by the clock (0 with
 * -n). A file that is no GIF, or whose blocks it cannot walk, ends the
 * run with status 1.
 */

#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define MAX_CODES 4096
#define MAX_WIDTH 12
/* The loop's 8-byte loads may reach this far past the data. */
#define SLACK 8

struct counts {
  unsigned long long images, codes, pixels;
  double seconds;
};

struct reader {
  uint8_t *bytes;
  size_t capacity;
};

static int decode = 1;
/* One entry more than codes: a full table writes the slot past the end. */
static uint16_t lengths[MAX_CODES + 1];

static uint64_t load_little_endian(const uint8_t *p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

/* Apart from its callers, so that its state stays in registers. */
__attribute__((noinline)) static void count_codes(const uint8_t *p, size_t size,
                                                  unsigned min_code_size,
                                                  struct counts *counts) {
  const uint8_t *const end = p + size;
  const unsigned clear = 1u << min_code_size;
  uint64_t bits = 0;
  unsigned count = 0;
  unsigned width = min_code_size + 1;
  unsigned mask = (1u << width) - 1;
  unsigned grow_at = 1u << width;
  /* The first code after a clear adds no entry: it writes the end code's
   * slot, which is never read. */
  unsigned next = clear + 1;
  unsigned previous = 0;
  unsigned long long codes = 0, pixels = 0;
  unsigned i;
  for (i = 0; i < clear; ++i) lengths[i] = 1;
  for (;;) {
    unsigned code, length;
    if (count < width) {
      if (end - p >= 8) {
        bits |= load_little_endian(p) << count;
        p += (63 - count) >> 3;
        count |= 56;
      } else {
        while (count <= 56 && p < end) {
          bits |= (uint64_t)*p++ << count;
          count += 8;
        }
        if (count < width) break;
      }
    }
    code = (unsigned)bits & mask;
    bits >>= width;
    count -= width;
    ++codes;
    if (code == clear) {
      width = min_code_size + 1;
      mask = (1u << width) - 1;
      grow_at = 1u << width;
      next = clear + 1;
      continue;
    }
    if (code == clear + 1) break;
    length = code < next ? lengths[code] : previous + 1;
    lengths[next] = (uint16_t)(previous + 1);
    next += next < MAX_CODES;
    previous = length;
    pixels += length;
    if (next == grow_at && width < MAX_WIDTH) {
      ++width;
      mask = (1u << width) - 1;
      grow_at <<= 1;
    }
  }
  counts->codes += codes;
  counts->pixels += pixels;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int fail(const char *path, const char *why) {
  fprintf(stderr, "trovik_lzw_floor: %s: %s\n", path, why);
  return -1;
}

/* Passes over a chain of sub-blocks from *at; with data, moves their data
 * bytes together to data, and *size is how many there were. */
static int walk_chain(uint8_t *bytes, size_t file_size, size_t *at, uint8_t *data,
                      size_t *size) {
  size_t pos = *at, out = 0;
  for (;;) {
    size_t length;
    if (pos >= file_size) return -1;
    length = bytes[pos++];
    if (length == 0) break;
    if (length > file_size - pos) return -1;
    if (data != NULL) memmove(data + out, bytes + pos, length);
    out += length;
    pos += length;
  }
  *at = pos;
  if (size != NULL) *size = out;
  return 0;
}

static int count_image(uint8_t *bytes, size_t file_size, size_t *at, struct counts *counts,
                       const char *path) {
  size_t pos = *at, data, size;
  unsigned min_code_size;
  double start;
  if (file_size - pos < 10) return fail(path, "image descriptor cut");
  if (bytes[pos + 9] & 0x80) pos += (size_t)3 << ((bytes[pos + 9] & 7) + 1);
  pos += 10;
  if (pos >= file_size) return fail(path, "image cut");
  min_code_size = bytes[pos++];
  if (min_code_size >= MAX_WIDTH) return fail(path, "minimum code size beyond the table");
  /* The data is moved to where its first length byte was. */
  data = pos;
  if (walk_chain(bytes, file_size, &pos, bytes + data, &size) != 0)
    return fail(path, "image data cut");
  *at = pos;
  ++counts->images;
  if (!decode) return 0;
  start = now();
  count_codes(bytes + data, size, min_code_size, counts);
  counts->seconds += now() - start;
  return 0;
}

static int count_blocks(uint8_t *bytes, size_t file_size, struct counts *counts,
                        const char *path) {
  size_t pos = 13;
  if (file_size < 13 || memcmp(bytes, "GIF", 3) != 0) return fail(path, "not a GIF file");
  if (bytes[10] & 0x80) pos += (size_t)3 << ((bytes[10] & 7) + 1);
  for (;;) {
    if (pos >= file_size) return fail(path, "no trailer");
    switch (bytes[pos]) {
      case 0x2C:
        if (count_image(bytes, file_size, &pos, counts, path) != 0) return -1;
        break;
      case 0x21:
        pos += 2;
        if (walk_chain(bytes, file_size, &pos, NULL, NULL) != 0)
          return fail(path, "extension cut");
        break;
      case 0x3B:
        return 0;
      default:
        return fail(path, "a byte where a block should begin");
    }
  }
}

static int read_whole(struct reader *reader, const char *path, size_t *size) {
  struct stat status;
  size_t done = 0;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return fail(path, strerror(errno));
  if (fstat(fd, &status) != 0) {
    close(fd);
    return fail(path, strerror(errno));
  }
  if ((size_t)status.st_size + SLACK > reader->capacity) {
    uint8_t *bytes = realloc(reader->bytes, (size_t)status.st_size + SLACK);
    if (bytes == NULL) {
      close(fd);
      return fail(path, "out of memory");
    }
    reader->bytes = bytes;
    reader->capacity = (size_t)status.st_size + SLACK;
  }
  while (done < (size_t)status.st_size) {
    ssize_t got = read(fd, reader->bytes + done, (size_t)status.st_size - done);
    if (got <= 0) {
      close(fd);
      return fail(path, got < 0 ? strerror(errno) : "shorter than its size");
    }
    done += (size_t)got;
  }
  if (close(fd) != 0) return fail(path, strerror(errno));
  *size = done;
  return 0;
}

static int count_file(struct reader *reader, struct counts *counts, const char *path) {
  size_t size;
  if (read_whole(reader, path, &size) != 0) return -1;
  return count_blocks(reader->bytes, size, counts, path);
}

static int is_gif_name(const char *name) {
  size_t length = strlen(name);
  return length > 4 && strcasecmp(name + length - 4, ".gif") == 0;
}

static int count_directory(struct reader *reader, struct counts *counts, const char *dir) {
  struct dirent *entry;
  int result = 0;
  DIR *stream = opendir(dir);
  if (stream == NULL) return fail(dir, strerror(errno));
  while (result == 0 && (entry = readdir(stream)) != NULL) {
    char path[4096];
    if (!is_gif_name(entry->d_name)) continue;
    if (snprintf(path, sizeof path, "%s/%s", dir, entry->d_name) >= (int)sizeof path)
      result = fail(entry->d_name, "path too long");
    else
      result = count_file(reader, counts, path);
  }
  if (closedir(stream) != 0 && result == 0) result = fail(dir, strerror(errno));
  return result;
}

int main(int argc, char **argv) {
  struct reader reader = {NULL, 0};
  struct counts counts = {0, 0, 0, 0.0};
  int i = 1;
  int result = 0;
  if (i < argc && strcmp(argv[i], "-n") == 0) {
    decode = 0;
    ++i;
  }
  if (i == argc) {
    fprintf(stderr, "usage: trovik_lzw_floor [-n] PATH...\n");
    return 2;
  }
  for (; i < argc && result == 0; ++i) {
    struct stat status;
    if (stat(argv[i], &status) != 0)
      result = fail(argv[i], strerror(errno));
    else if (S_ISDIR(status.st_mode))
      result = count_directory(&reader, &counts, argv[i]);
    else
      result = count_file(&reader, &counts, argv[i]);
  }
  free(reader.bytes);
  if (result != 0) return 1;
  printf("{\"images\": %llu, \"codes\": %llu, \"pixels\": %llu, \"ns_per_code\": %.3f}\n",
         counts.images, counts.codes, counts.pixels,
         counts.codes ? counts.seconds * 1e9 / (double)counts.codes : 0.0);
  return 0;
}
