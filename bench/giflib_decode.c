/* trovik_giflib_decode PATH...: decodes every image of every GIF with
 * giflib, the way a program that draws them must: each row through
 * DGifGetLine into one row buffer that is reused, extensions passed over.
 * A PATH that is a directory stands for its files whose names end in .gif
 * in any case, the files Trovik's mask *.gif takes there; any other PATH
 * is one file. It prints the count of images decoded and nothing else, so that
 * bench/run can check that every image was decoded. A file giflib cannot
 * decode ends the run with status 1: a time that left out part of the
 * work would mean nothing.
 */

#include <dirent.h>
#include <gif_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

struct decoder {
  GifPixelType *row; /* the one row buffer, grown to the widest image */
  size_t capacity;
  unsigned long images;
};

static int fail(const char *path, int error) {
  fprintf(stderr, "trovik_giflib_decode: %s: %s\n", path, GifErrorString(error));
  return -1;
}

static int grow_row(struct decoder *decoder, size_t width) {
  GifPixelType *row;
  if (width <= decoder->capacity) return 0;
  row = realloc(decoder->row, width);
  if (row == NULL) {
    fprintf(stderr, "trovik_giflib_decode: out of memory\n");
    return -1;
  }
  decoder->row = row;
  decoder->capacity = width;
  return 0;
}

static int decode_image(struct decoder *decoder, GifFileType *gif, const char *path) {
  int width, height, y;
  if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(path, gif->Error);
  width = gif->Image.Width;
  height = gif->Image.Height;
  if (grow_row(decoder, (size_t)width) != 0) return -1;
  for (y = 0; y < height; ++y) {
    if (DGifGetLine(gif, decoder->row, width) == GIF_ERROR) return fail(path, gif->Error);
  }
  ++decoder->images;
  return 0;
}

static int skip_extension(GifFileType *gif, const char *path) {
  int code;
  GifByteType *block;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return fail(path, gif->Error);
  while (block != NULL) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return fail(path, gif->Error);
  }
  return 0;
}

static int decode_records(struct decoder *decoder, GifFileType *gif, const char *path) {
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(path, gif->Error);
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (decode_image(decoder, gif, path) != 0) return -1;
    } else if (type == EXTENSION_RECORD_TYPE) {
      if (skip_extension(gif, path) != 0) return -1;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  return 0;
}

static int decode_file(struct decoder *decoder, const char *path) {
  int error = 0;
  int result;
  GifFileType *gif = DGifOpenFileName(path, &error);
  if (gif == NULL) return fail(path, error);
  result = decode_records(decoder, gif, path);
  if (DGifCloseFile(gif, &error) == GIF_ERROR && result == 0) return fail(path, error);
  return result;
}

static int is_gif_name(const char *name) {
  size_t length = strlen(name);
  return length > 4 && strcasecmp(name + length - 4, ".gif") == 0;
}

static int decode_directory(struct decoder *decoder, const char *dir) {
  struct dirent *entry;
  int result = 0;
  DIR *stream = opendir(dir);
  if (stream == NULL) {
    perror(dir);
    return -1;
  }
  while (result == 0 && (entry = readdir(stream)) != NULL) {
    char path[4096];
    if (!is_gif_name(entry->d_name)) continue;
    if (snprintf(path, sizeof path, "%s/%s", dir, entry->d_name) >= (int)sizeof path) {
      fprintf(stderr, "trovik_giflib_decode: %s/%s: path too long\n", dir, entry->d_name);
      result = -1;
    } else {
      result = decode_file(decoder, path);
    }
  }
  if (closedir(stream) != 0) {
    perror(dir);
    result = -1;
  }
  return result;
}

int main(int argc, char **argv) {
  struct decoder decoder = {NULL, 0, 0};
  int i;
  int result = 0;
  if (argc < 2) {
    fprintf(stderr, "usage: trovik_giflib_decode PATH...\n");
    return 2;
  }
  for (i = 1; i < argc && result == 0; ++i) {
    struct stat status;
    if (stat(argv[i], &status) != 0) {
      perror(argv[i]);
      result = -1;
    } else if (S_ISDIR(status.st_mode)) {
      result = decode_directory(&decoder, argv[i]);
    } else {
      result = decode_file(&decoder, argv[i]);
    }
  }
  free(decoder.row);
  if (result != 0) return 1;
  printf("%lu\n", decoder.images);
  return 0;
}
