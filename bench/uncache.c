/*
 * trovik_bench_uncache -a | DIR
 *
 * Makes the next run a cold one. With -a (root only) the whole page cache
 * goes, with the caches of directory entries and inodes: sync, then 3 into
 * /proc/sys/vm/drop_caches. With DIR every regular file below DIR is
 * advised out of the page cache (posix_fadvise DONTNEED), which leaves the
 * directory entries and inodes cached. The status is 1 when a call failed.
 */

#define _XOPEN_SOURCE 700

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int failed;

static int DropFile(const char *path, const struct stat *st, int kind,
                    struct FTW *where) {
  (void)st;
  (void)where;
  if (kind != FTW_F) return 0;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) failed = 1;
  if (fd >= 0) close(fd);
  return 0;
}

static int DropAll(void) {
  sync();
  int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    perror("/proc/sys/vm/drop_caches");
    return 1;
  }
  int done = write(fd, "3\n", 2) == 2;
  if (!done) perror("/proc/sys/vm/drop_caches");
  close(fd);
  return !done;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: trovik_bench_uncache -a | DIR\n");
    return 2;
  }
  if (strcmp(argv[1], "-a") == 0) return DropAll();
  if (nftw(argv[1], DropFile, 64, FTW_PHYS) != 0) {
    perror(argv[1]);
    return 1;
  }
  return failed;
}
