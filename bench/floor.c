/*
 * trovik_floor [-l | -m | -e] [-r] [-s] DIR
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
 * order there is. With -s the floor keeps to what Trovik's design fixes:
 * a directory is listed whole first, its files are read in byte order of
 * their names and each open is checked with fstat (a listed entry may have
 * been replaced by something that is no regular file). With -r it walks
 * the tree as the design does: each directory's heading asks for its path
 * (getcwd), its subdirectories come from a second listing of it, and each
 * is entered with chdir and left with chdir "..", both checked with a stat
 * of ".". That shows what the design alone costs.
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
static int failed;

struct Listed {
  char *Name;
  off_t Size;
};

static int IsGifName(const char *name) {
  size_t length = strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ".gif") == 0;
}

/* The size from the listing tells when the file is done, so a whole-file
 * read needs no last request that delivers nothing. */
static void ReadFile(int dirFd, const char *name, off_t size) {
  int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

/* The design's walk of the current directory: its heading's path, its
 * files in name order, then a second listing for its subdirectories, each
 * entered with chdir, checked with a stat of ".", and left with chdir "..",
 * checked the same way. */
static void WalkSorted(void) {
  char path[4096];
  if (getcwd(path, sizeof path) == NULL) failed = 1;
  size_t count;
  struct Listed *list = ListHere(0, &count);
  if (count > 0) qsort(list, count, sizeof *list, NameOrder);
  for (size_t i = 0; i < count; ++i) {
    ReadFile(AT_FDCWD, list[i].Name, list[i].Size);
    free(list[i].Name);
  }
  free(list);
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

/* The cheapest order there is: each file read as soon as it is listed. */
static void Walk(int dirFd) {
  DIR *dir = fdopendir(dirFd);
  if (dir == NULL) {
    failed = 1;
    close(dirFd);
    return;
  }
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    const char *name = entry->d_name;
    if (name[0] == '.') continue;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      failed = 1;
      continue;
    }
    if (S_ISREG(st.st_mode) && IsGifName(name)) {
      ReadFile(dirFd, name, st.st_size);
    } else if (S_ISDIR(st.st_mode) && recurse) {
      WalkBelow(dirFd, name);
    }
  }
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
    } else {
      break;
    }
  }
  if (i != argc - 1) {
    fprintf(stderr, "usage: trovik_floor [-l | -m | -e] [-r] [-s] DIR\n");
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
