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
 * that is no regular file). With -r it walks the tree as Trovik does: one
 * listing of each directory for its files and subdirectories, each
 * subdirectory opened, checked with fstat, entered with fchdir and listed
 * through that descriptor, and left with chdir "..", checked with a stat
 * of ".". The gap between the two is what Trovik's order of work costs
 * before it does anything else.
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
#include <sys/syscall.h>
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

/* Keeps an entry that Trovik's walk keeps: a regular *.gif file in the
 * file list or, with -r, a directory in the subdirectory list (an entry
 * that the directory marks as no directory needs no status for that, as in
 * Trovik's listing). */
static void ListEntry(int dirFd, const struct dirent *entry, struct Listed **files,
                      size_t *count, size_t *capacity, struct Listed **subs,
                      size_t *subCount, size_t *subCapacity) {
  const char *name = entry->d_name;
  if (name[0] == '.') return;
  int file = IsGifName(name);
  int directory = recurse && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN);
  if (!file && !directory) return;
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    failed = 1;
    return;
  }
  if (file && S_ISREG(st.st_mode)) {
    Grow(files, *count, capacity);
    Keep(&(*files)[(*count)++], name, st.st_size);
  } else if (recurse && S_ISDIR(st.st_mode)) {
    Grow(subs, *subCount, subCapacity);
    Keep(&(*subs)[(*subCount)++], name, 0);
  }
}

/* The current directory listed whole, once, as Trovik lists it: through
 * `dirFd` where the walk entered it by that descriptor, else "." opened
 * now; the kernel's records read straight (getdents64), which spares a
 * directory stream's status and flag queries. */
static struct Listed *ListHere(int dirFd, size_t *count, struct Listed **subs,
                               size_t *subCount) {
  struct Listed *list = NULL;
  size_t capacity = 0, subCapacity = 0;
  *count = 0;
  *subs = NULL;
  *subCount = 0;
  if (dirFd < 0) dirFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    failed = 1;
    return NULL;
  }
#if defined(__linux__) && defined(SYS_getdents64)
  static char records[32 * 1024];
  long got;
  while ((got = syscall(SYS_getdents64, dirFd, records, sizeof records)) > 0) {
    for (long at = 0; at < got;) {
      const struct dirent *entry = (const struct dirent *)(records + at);
      at += entry->d_reclen;
      ListEntry(dirFd, entry, &list, count, &capacity, subs, subCount, &subCapacity);
    }
  }
  if (got < 0) failed = 1;
  close(dirFd);
#else
  DIR *dir = fdopendir(dirFd);
  if (dir == NULL) {
    failed = 1;
    close(dirFd);
    return NULL;
  }
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    ListEntry(dirFd, entry, &list, count, &capacity, subs, subCount, &subCapacity);
  }
  closedir(dir);
#endif
  return list;
}

static int SameDirectory(const struct stat *a, const struct stat *b) {
  return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

/* Trovik's walk of the current directory: one listing for its files and
 * its subdirectories, the files in name order, then each subdirectory
 * opened without following a link, checked with fstat, entered with
 * fchdir and listed through that descriptor, and left with chdir "..",
 * checked with a stat of ".". The heading's path is the one the walk
 * built, which costs no call. */
static void WalkSorted(int dirFd, const struct stat *here) {
  size_t count, subCount;
  struct Listed *subs;
  struct Listed *list = ListHere(dirFd, &count, &subs, &subCount);
  if (count > 0) qsort(list, count, sizeof *list, NameOrder);
  ReadListed(AT_FDCWD, list, count);
  if (subCount > 0) qsort(subs, subCount, sizeof *subs, NameOrder);
  for (size_t i = 0; i < subCount; ++i) {
    struct stat st;
    int subFd = open(subs[i].Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (subFd < 0 || fstat(subFd, &st) != 0 || fchdir(subFd) != 0) {
      failed = 1;
      if (subFd >= 0) close(subFd);
    } else {
      WalkSorted(subFd, &st);
      if (chdir("..") != 0 || stat(".", &st) != 0 || !SameDirectory(&st, here)) {
        perror("trovik_floor: ..");
        exit(1);
      }
    }
    free(subs[i].Name);
  }
  free(subs);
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
    struct stat top;
    if (stat(".", &top) != 0) {
      perror(argv[i]);
      return 1;
    }
    WalkSorted(-1, &top);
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
