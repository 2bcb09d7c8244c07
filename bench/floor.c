/*
 * trovik_floor [-l | -m | -e] [-r] [-s] [-a] [-j N] DIR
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
 * With -j N the tree is listed on one thread and its files are opened,
 * read and closed by N threads: each directory listed whole (getdents64),
 * opened through its parent's descriptor, its files handed to the threads
 * as they are listed, relative to its descriptor, which the last of them
 * closes; no more than a few thousand files wait, and no thread waits on
 * a lock or sleeps. The floor of a run whose
 * listing is its own thread's while workers read the files.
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
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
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

/* -j: one directory whose files wait for the readers; the last closes it. */
struct Held {
  int Fd;
  atomic_size_t Refs;
};

/* The files waiting, a ring of slots that the lister fills in order and
 * each reader claims one at a time by a counter: no lock, and a thread
 * that finds nothing to do gives its processor away rather than sleep, so
 * that the floor pays for no wake-up at all. A slot's Turn says whose it
 * is: the lister's to fill for job n when it is n, the reader's of job n
 * when it is n + 1. */
struct Slot {
  atomic_size_t Turn;
  struct Held *Dir;
  char *Name;
  off_t Size;
};

#define QUEUED 4096
static struct Slot slots[QUEUED];
static size_t listed;           /* the lister's alone */
static atomic_size_t claimed;   /* jobs claimed by the readers */
static atomic_size_t published; /* jobs listed, once listing is done */
static atomic_int listingDone;

static void Release(struct Held *dir) {
  if (atomic_fetch_sub(&dir->Refs, 1) == 1) {
    close(dir->Fd);
    free(dir);
  }
}

static void Enqueue(struct Held *dir, const char *name, off_t size) {
  char *copy = strdup(name);
  if (copy == NULL) {
    perror("trovik_floor");
    exit(1);
  }
  struct Slot *slot = &slots[listed % QUEUED];
  while (atomic_load_explicit(&slot->Turn, memory_order_acquire) != listed) sched_yield();
  atomic_fetch_add(&dir->Refs, 1);
  slot->Dir = dir;
  slot->Name = copy;
  slot->Size = size;
  atomic_store_explicit(&slot->Turn, listed + 1, memory_order_release);
  ++listed;
}

static void *Reader(void *unused) {
  (void)unused;
  for (;;) {
    size_t n = atomic_fetch_add(&claimed, 1);
    struct Slot *slot = &slots[n % QUEUED];
    while (atomic_load_explicit(&slot->Turn, memory_order_acquire) != n + 1) {
      if (atomic_load(&listingDone) && n >= atomic_load(&published)) return NULL;
      sched_yield();
    }
    struct Held *dir = slot->Dir;
    char *name = slot->Name;
    off_t size = slot->Size;
    atomic_store_explicit(&slot->Turn, n + QUEUED, memory_order_release);
    ReadFile(dir->Fd, name, size);
    free(name);
    Release(dir);
  }
}

#if defined(__linux__) && defined(SYS_getdents64)
/* Lists `dirFd` on the calling thread, hands its files out, then walks
 * its subdirectories. */
static void ListForReaders(int dirFd) {
  struct Held *dir = malloc(sizeof *dir);
  if (dir == NULL) {
    perror("trovik_floor");
    exit(1);
  }
  dir->Fd = dirFd;
  atomic_init(&dir->Refs, 1);
  static char records[32 * 1024];
  struct Listed *subs = NULL;
  size_t subCount = 0, subCapacity = 0;
  long got;
  while ((got = syscall(SYS_getdents64, dirFd, records, sizeof records)) > 0) {
    for (long at = 0; at < got;) {
      const struct dirent *entry = (const struct dirent *)(records + at);
      at += entry->d_reclen;
      const char *name = entry->d_name;
      if (name[0] == '.') continue;
      int file = IsGifName(name);
      if (!file && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
      struct stat st;
      if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        failed = 1;
      } else if (file && S_ISREG(st.st_mode)) {
        Enqueue(dir, name, st.st_size);
      } else if (recurse && S_ISDIR(st.st_mode)) {
        Grow(&subs, subCount, &subCapacity);
        Keep(&subs[subCount++], name, 0);
      }
    }
  }
  if (got < 0) failed = 1;
  for (size_t i = 0; i < subCount; ++i) {
    int subFd = openat(dirFd, subs[i].Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (subFd < 0) {
      failed = 1;
    } else {
      ListForReaders(subFd);
    }
    free(subs[i].Name);
  }
  free(subs);
  Release(dir);
}
#endif

static int ListAndRead(int dirFd, int threads) {
  pthread_t readers[64];
  if (threads < 1 || threads > 64) {
    fprintf(stderr, "trovik_floor: -j takes 1 to 64\n");
    return 2;
  }
  for (size_t n = 0; n < QUEUED; ++n) atomic_init(&slots[n].Turn, n);
  for (int t = 0; t < threads; ++t) {
    if (pthread_create(&readers[t], NULL, Reader, NULL) != 0) {
      perror("trovik_floor: pthread_create");
      return 1;
    }
  }
#if defined(__linux__) && defined(SYS_getdents64)
  ListForReaders(dirFd);
#else
  (void)dirFd;
  fprintf(stderr, "trovik_floor: -j needs getdents64\n");
  failed = 1;
#endif
  atomic_store(&published, listed);
  atomic_store(&listingDone, 1);
  for (int t = 0; t < threads; ++t) pthread_join(readers[t], NULL);
  return failed;
}

int main(int argc, char **argv) {
  int i = 1;
  int threads = 0;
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
    } else if (strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
      threads = atoi(argv[++i]);
    } else {
      break;
    }
  }
  if (i != argc - 1) {
    fprintf(stderr, "usage: trovik_floor [-l | -m | -e] [-r] [-s] [-a] [-j N] DIR\n");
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
  if (threads > 0) return ListAndRead(dirFd, threads);
  Walk(dirFd);
  return failed;
}
