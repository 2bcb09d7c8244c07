/*
 * trovik_floor [-l | -m | -e] [-r] [-s] [-a] DIR
 *
 * What any report on DIR costs at the least: the system calls a report at
 * that level needs, and nothing else. Every entry of the directory is
 * listed and stat'ed once; every regular file named *.gif (letters in
 * either case) is opened, read and closed: one request of 1024 bytes at -l
 * (the default), which holds any header with its colour table, or the
 * whole file in requests of 32768 bytes at -m and -e. With -r the
 * subdirectories are walked too. Nothing is written; the status is 1 when
 * a call failed.
 *
 * By default each file is read as soon as it is listed, the cheapest
 * order there is when the files are in memory. With -s the floor makes the
 * calls Trovik makes on top of that: Trovik lists a directory whole before
 * it opens a file, reads its files in byte order of their names and checks
 * each open with fstat (a listed entry may have been replaced by something
 * that is no regular file). With -r it walks the tree as Trovik does: each
 * directory's heading asks for its path (getcwd), its subdirectories come
 * from a second listing of it, and each is entered with chdir and left
 * with chdir "..", both checked with a stat of ".". The gap between the
 * two is what Trovik's order of work costs before it does anything else.
 *
 * With -a each directory is listed whole, and before file i is read the
 * files up to i + 63 are open and the kernel has been asked for the bytes
 * that will be read of them, up to 128 KiB (posix_fadvise WILLNEED), so
 * that a device that is not in memory fetches many files at once: the
 * floor of a run over a cold page cache. With -s as well, it does so in
 * Trovik's order.
 */

/* d_type of readdir, as Trovik's subdirectory search uses it */
#define _DEFAULT_SOURCE

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static char buffer[32768];
static size_t request = 1024;
static int recurse;
static int sorted;
static int ahead;
static int failed;

/* Files open ahead of the one being read, with -a. */
#define AHEAD 64

struct Listed {
  char *Name;
  off_t Size;
};

static int IsGifName(const char *name) {
  size_t length = strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ".gif") == 0;
}

/* The bytes a report at this level reads of a file of this size. */
static off_t BytesToRead(off_t size) {
  if (request == sizeof buffer || size < (off_t)request) return size;
  return (off_t)request;
}

/* The size from the listing tells when the file is done, so a whole-file
 * read needs no last request that delivers nothing. */
static void ReadOpened(int fd, off_t size) {
  if (fd < 0) {
    failed = 1;
    return;
  }
  struct stat st;
  if (sorted && fstat(fd, &st) != 0) failed = 1;
  off_t total = 0;
  do {
    ssize_t got = read(fd, buffer, request);
    if (got < 0) {
      failed = 1;
      break;
    }
    if (got == 0) break;
    total += got;
  } while (request == sizeof buffer && total < size);
  close(fd);
}

static int OpenFile(int dirFd, const char *name) {
  return openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

static void ReadFile(int dirFd, const char *name, off_t size) {
  ReadOpened(OpenFile(dirFd, name), size);
}

static void Walk(int dirFd);

static void WalkBelow(int dirFd, const char *name) {
  int subFd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (subFd < 0) {
    failed = 1;
    return;
  }
  Walk(subFd);
}

static int NameOrder(const void *a, const void *b) {
  return strcmp(((const struct Listed *)a)->Name,
                ((const struct Listed *)b)->Name);
}

static void Grow(struct Listed **list, size_t count, size_t *capacity) {
  if (count < *capacity) return;
  *capacity = *capacity == 0 ? 1024 : *capacity * 2;
  struct Listed *grown = realloc(*list, *capacity * sizeof **list);
  if (grown == NULL) {
    perror("trovik_floor");
    exit(1);
  }
  *list = grown;
}

static void Keep(struct Listed *entry, const char *name, off_t size) {
  entry->Name = strdup(name);
  entry->Size = size;
  if (entry->Name == NULL) {
    perror("trovik_floor");
    exit(1);
  }
}

/* The start of a large file only, as Trovik asks: the kernel's own
 * read-ahead fetches the rest as the file is read. */
#define AHEAD_BYTES (128 * 1024)

static int OpenAhead(int dirFd, const struct Listed *file) {
  int fd = OpenFile(dirFd, file->Name);
  off_t bytes = BytesToRead(file->Size);
  if (bytes > AHEAD_BYTES) bytes = AHEAD_BYTES;
  /* Only advice: where it is not taken, the read waits as without it. */
  if (fd >= 0 && bytes > 0) (void)posix_fadvise(fd, 0, bytes, POSIX_FADV_WILLNEED);
  return fd;
}

/* Reads the listed files in their order, with -a the next ones open ahead;
 * the names go. */
static void ReadListed(int dirFd, struct Listed *list, size_t count) {
  int open[AHEAD];
  size_t opened = 0;
  for (size_t i = 0; i < count; ++i) {
    if (ahead) {
      for (; opened < count && opened < i + AHEAD; ++opened) {
        open[opened % AHEAD] = OpenAhead(dirFd, &list[opened]);
      }
      ReadOpened(open[i % AHEAD], list[i].Size);
    } else {
      ReadFile(dirFd, list[i].Name, list[i].Size);
    }
    free(list[i].Name);
  }
  free(list);
}

/* The entries of the current directory that a pass wants, listed whole:
 * the regular *.gif files, or the subdirectories (the entries the directory
 * marks as no directory need no status, as in Trovik's subdirectory
 * search). */
static struct Listed *ListHere(int directories, size_t *count) {
  struct Listed *list = NULL;
  size_t capacity = 0;
  *count = 0;
  DIR *dir = opendir(".");
  if (dir == NULL) {
    failed = 1;
    return NULL;
  }
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    const char *name = entry->d_name;
    if (name[0] == '.') continue;
    if (directories ? entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN
                    : !IsGifName(name))
      continue;
    struct stat st;
    if (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      failed = 1;
      continue;
    }
    if (directories ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) continue;
    Grow(&list, *count, &capacity);
    Keep(&list[(*count)++], name, st.st_size);
  }
  closedir(dir);
  return list;
}

static int SameDirectory(const struct stat *a, const struct stat *b) {
  return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

/* Trovik's walk of the current directory: its heading's path, its
 * files in name order, then a second listing for its subdirectories, each
 * entered with chdir, checked with a stat of ".", and left with chdir "..",
 * checked the same way. */
static void WalkSorted(void) {
  char path[4096];
  if (getcwd(path, sizeof path) == NULL) failed = 1;
  size_t count;
  struct Listed *list = ListHere(0, &count);
  if (count > 0) qsort(list, count, sizeof *list, NameOrder);
  ReadListed(AT_FDCWD, list, count);
  if (!recurse) return;

  list = ListHere(1, &count);
  struct stat here;
  if (stat(".", &here) != 0) failed = 1;
  for (size_t i = 0; i < count; ++i) {
    struct stat st;
    if (chdir(list[i].Name) != 0 || stat(".", &st) != 0) {
      failed = 1;
    } else {
      WalkSorted();
      if (chdir("..") != 0 || stat(".", &st) != 0 || !SameDirectory(&st, &here)) {
        perror("trovik_floor: ..");
        exit(1);
      }
    }
    free(list[i].Name);
  }
  free(list);
}

/* The cheapest order there is: each file read as soon as it is listed, or
 * with -a as soon as the directory is. */
static void Walk(int dirFd) {
  DIR *dir = fdopendir(dirFd);
  if (dir == NULL) {
    failed = 1;
    close(dirFd);
    return;
  }
  struct Listed *list = NULL;
  size_t count = 0, capacity = 0;
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    const char *name = entry->d_name;
    if (name[0] == '.') continue;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      failed = 1;
      continue;
    }
    if (S_ISREG(st.st_mode) && IsGifName(name) && ahead) {
      Grow(&list, count, &capacity);
      Keep(&list[count++], name, st.st_size);
    } else if (S_ISREG(st.st_mode) && IsGifName(name)) {
      ReadFile(dirFd, name, st.st_size);
    } else if (S_ISDIR(st.st_mode) && recurse) {
      WalkBelow(dirFd, name);
    }
  }
  ReadListed(dirFd, list, count);
  closedir(dir);
}

int main(int argc, char **argv) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (strcmp(argv[i], "-l") == 0) {
      request = 1024;
    } else if (strcmp(argv[i], "-m") == 0 || strcmp(argv[i], "-e") == 0) {
      request = sizeof buffer;
    } else if (strcmp(argv[i], "-r") == 0) {
      recurse = 1;
    } else if (strcmp(argv[i], "-s") == 0) {
      sorted = 1;
    } else if (strcmp(argv[i], "-a") == 0) {
      ahead = 1;
    } else {
      break;
    }
  }
  if (i != argc - 1) {
    fprintf(stderr, "usage: trovik_floor [-l | -m | -e] [-r] [-s] [-a] DIR\n");
    return 2;
  }
  if (sorted) {
    if (chdir(argv[i]) != 0) {
      perror(argv[i]);
      return 1;
    }
    WalkSorted();
    return failed;
  }
  int dirFd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    perror(argv[i]);
    return 1;
  }
  Walk(dirFd);
  return failed;
}
