#include "platform/posix_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "platform/directory_rules.h"

namespace {

// A link counts as what it leads to, except that a link to a directory is
// a system entry, so that the recursion never follows one; a dangling link
// keeps its own status, which is neither file nor directory. A name whose
// status cannot be had (removed since it was read) is a system entry too.
DirEntry EntryOf(const char* name, const NameStatus& status, LocalHour& hour) {
  DirEntry entry;
  entry.Name = name;
  if (name[0] == '.') entry.Attr |= AttrHidden;
  if (!status.Found) {
    entry.Attr |= AttrSystem;
    return entry;
  }
  const mode_t mode = static_cast<mode_t>(status.Mode);
  if (S_ISDIR(mode) && !status.ViaLink) {
    entry.Attr |= AttrDirectory;
  } else if (S_ISREG(mode)) {
    if ((mode & S_IWUSR) == 0) entry.Attr |= AttrReadOnly;
    entry.Size = status.Size;
  } else {
    entry.Attr |= AttrSystem;
    entry.LinkToDirectory = status.ViaLink && S_ISDIR(mode);
  }
  entry.Stamp = LocalStamp(status.MTime, hour);
  entry.MTime = status.MTime;
  entry.Id = status.Id;
  return entry;
}

// A directory opened only for listing has nothing to lose at its close.
void CloseListing(int fd) { static_cast<void>(close(fd)); }

// The descriptor `held` of the current directory where the walk entered it
// by one opened for reading, else one opened now; it is closed on every way
// out, a throwing sink's included, but for one the walk keeps.
struct ListingFd {
  ListingFd(int held, bool kept)
      : Fd(held >= 0 ? held : open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        Kept(kept && held >= 0) {}
  ~ListingFd() {
    if (Fd >= 0 && !Kept) CloseListing(Fd);
  }
  ListingFd(const ListingFd&) = delete;
  ListingFd& operator=(const ListingFd&) = delete;
  int Fd;
  bool Kept;
};

#if defined(__linux__) && defined(SYS_getdents64)
// The kernel's records are the C library's dirent where both offsets are
// 64 bits, as readdir itself takes them: read straight, they spare the
// listing the status and flag queries of a directory stream.
static_assert(sizeof(ino_t) == 8 && sizeof(off_t) == 8,
              "dirent is the kernel's record");
constexpr size_t EntryBufferSize = 32 * 1024;

// Hands each entry of the current directory, in readdir order, to `each`
// with the directory's descriptor, then calls `atEnd` with it.
// A directory removed while it is read reads ENOENT, which is its end,
// as readdir takes it. The buffer is asked for at the first listing, while
// the run holds little, and kept for the run.
template <typename Each, typename AtEnd>
int ForEachEntry(int held, bool kept, EntryBuffer& room, Each each, AtEnd atEnd) {
  ListingFd dir(held, kept);
  if (dir.Fd < 0) return errno;
  if (!room) room.reset(new (std::nothrow) char[EntryBufferSize]);
  if (!room) return ENOMEM;
  char* buffer = room.get();
  int code = 0;
  for (;;) {
    const long got = syscall(SYS_getdents64, dir.Fd, buffer, EntryBufferSize);
    if (got <= 0) {
      code = got < 0 && errno != ENOENT ? errno : 0;
      break;
    }
    for (long at = 0; at < got;) {
      const dirent* found = reinterpret_cast<const dirent*>(buffer + at);
      at += found->d_reclen;
      each(dir.Fd, *found);
    }
  }
  atEnd(dir.Fd);
  return code;
}
#else
struct CloseDir {
  void operator()(DIR* dir) const { static_cast<void>(closedir(dir)); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

// A directory the walk keeps is read through a copy of its descriptor,
// which the stream takes.
template <typename Each, typename AtEnd>
int ForEachEntry(int held, bool kept, EntryBuffer&, Each each, AtEnd atEnd) {
  if (held >= 0 && kept) {
    held = fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (held < 0) return errno;
  }
  DirHandle dir(held >= 0 ? fdopendir(held) : opendir("."));
  if (!dir) {
    const int code = errno;
    if (held >= 0) CloseListing(held);
    return code;
  }
  int dirFd = dirfd(dir.get());
  if (dirFd < 0) return errno;
  int code;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(dir.get());
    if (found == nullptr) {
      code = errno;
      break;
    }
    each(dirFd, *found);
  }
  atEnd(dirFd);
  return code;
}
#endif

unsigned char TypeOf(const dirent& found) {
#ifdef _DIRENT_HAVE_D_TYPE
  return found.d_type;
#else
  static_cast<void>(found);
  return 0;
#endif
}

// A batch delivered whole ends alone; one whose delivery a sink's throw
// cuts short ends with every other batch asked, before the directory
// they name is closed.
struct FinishBatch {
  StatusQueries& Queries;
  bool Delivered = false;
  ~FinishBatch() {
    if (Delivered) {
      Queries.Finish();
    } else {
      Queries.FinishAll();
    }
  }
};

// However the listing ends, a sink's throw included, what its threads
// hold may be taken back once it is over.
struct ServedListing {
  explicit ServedListing(StatusQueries& queries) : Queries(queries) {
    Queries.BeginListing();
  }
  ~ServedListing() { Queries.EndListing(); }
  ServedListing(const ServedListing&) = delete;
  ServedListing& operator=(const ServedListing&) = delete;
  StatusQueries& Queries;
};

// One listing of the current directory, from its first name to its end.
class Listing {
 public:
  // The read-ahead tells how the listing is to go as it begins.
  Listing(ListingTools tools, const FileMasks& masks, uint8_t filter,
          const EntrySink& sink, const EntrySink* subdirectories)
      : Tools(tools), Masks(masks), Filter(filter), Sink(sink),
        Subdirectories(subdirectories), Way(tools.Feed.BeginListing(masks)) {}

  bool InBatchesAllowed() const { return Way.Batches; }
  int InOrder();
  int InBatches(StatusQueries& queries);

 private:
  void Deliver(const char* name, const NameStatus& status);
  void OneName(int dirFd, const dirent& found);
  void OtherName(int dirFd, const dirent& found);
  void TakeLagging(int dirFd);
  void TakeAllLagging(int dirFd);

  ListingTools Tools;
  const FileMasks& Masks;
  uint8_t Filter;
  const EntrySink& Sink;
  const EntrySink* Subdirectories;  // null: none asked for
  ListingWay Way;
  size_t First = 0;     // the oldest lagging name
  size_t Lagging = 0;   // names lagging
};

// The first regular file with bytes that the listing delivers is probed
// where the read-ahead asks for it; the answer may send the names from
// then on to the helpers.
inline void Listing::Deliver(const char* name, const NameStatus& status) {
  DirEntry entry = EntryOf(name, status, Tools.Hour);
  if (Subdirectories != nullptr && (entry.Attr & AttrDirectory) != 0 &&
      name[0] != '.') {
    if (!PassesFilter(entry.Attr, Filter)) {
      (*Subdirectories)(entry);
      return;
    }
    DirEntry copy = entry;
    (*Subdirectories)(copy);
  }
  if (!PassesFilter(entry.Attr, Filter)) return;
  if (Way.Probe && (entry.Attr & (AttrDirectory | AttrSystem)) == 0 &&
      entry.Size > 0) {
    ProbeAnswer answer = Tools.Feed.Probe(name, Masks);
    Way.Probe = answer.Found == Probed::Nothing;
    Way.Hand = answer.Hand;
  }
  Sink(entry);
}

void Listing::TakeLagging(int dirFd) {
  const std::string& name = Tools.Lagging[First];
  First = (First + 1) % ListingLag;
  --Lagging;
  Deliver(name.c_str(), StatusOf(dirFd, name.c_str()));
}

void Listing::TakeAllLagging(int dirFd) {
  while (Lagging > 0) TakeLagging(dirFd);
}

inline void Listing::OneName(int dirFd, const dirent& found) {
  // A hidden name is never a listed file.
  if (!Way.Hand || found.d_name[0] == '.') {
    Deliver(found.d_name, StatusOf(dirFd, found.d_name));
    return;
  }
  Tools.Feed.Hand(found.d_name, TypeOf(found));
  if (Lagging == ListingLag) TakeLagging(dirFd);
  Tools.Lagging[(First + Lagging) % ListingLag] = found.d_name;
  ++Lagging;
}

// A name the masks turn away is asked about only where the walk wants the
// subdirectories and the directory does not say it is something else: a
// link is never entered, so only a directory or an unknown type needs its
// status.
void Listing::OtherName(int dirFd, const dirent& found) {
  if (Subdirectories == nullptr || found.d_name[0] == '.') return;
  const unsigned char type = TypeOf(found);
  if (type != DT_DIR && type != DT_UNKNOWN) return;
  DirEntry entry =
      EntryOf(found.d_name, StatusOf(dirFd, found.d_name), Tools.Hour);
  if ((entry.Attr & AttrDirectory) != 0) (*Subdirectories)(entry);
}

int Listing::InOrder() {
  return ForEachEntry(
      Tools.Held, Tools.Kept, Tools.Buffer,
      [&](int dirFd, const dirent& found) {
        if (Masks.Takes(found.d_name)) {
          OneName(dirFd, found);
        } else {
          OtherName(dirFd, found);
        }
      },
      [&](int dirFd) { TakeAllLagging(dirFd); });
}

// The helpers get each name as it is read, before its batch's queries
// begin. Where the directory does not tell a name's type, the probe waits
// for a delivered file's status; if it starts the helpers, they get at
// once every name read and not yet delivered, as they would have got each
// as it was read.
//
// Over a cold disk the batches cost more than they give: the threads'
// queries wait on the same inodes as the helpers' opens, all at once, and
// a directory of 10,000 files took longer than asked one after the other
// behind the helpers. So the first regular file the directory names is
// probed before its batch is asked where the probe is still to be made,
// and a disk found cold lists the rest in order.
int Listing::InBatches(StatusQueries& queries) {
  auto handWaiting = [&](size_t i) {
    queries.EachWaiting(i, [&](const char* name, unsigned char type) {
      // A hidden name is never a listed file.
      if (name[0] != '.') Tools.Feed.Hand(name, type);
    });
  };
  auto deliverOldest = [&] {
    FinishBatch finish{queries};
    for (size_t i = 0; i < queries.Count(); ++i) {
      bool handing = Way.Hand;
      Deliver(queries.NameAt(i), queries.Await(i));
      if (Way.Hand && !handing) handWaiting(i + 1);
    }
    finish.Delivered = true;
  };
  auto deliverAll = [&] {
    while (queries.Asked() > 0) deliverOldest();
  };
  bool batched = true;
  return ForEachEntry(
      Tools.Held, Tools.Kept, Tools.Buffer,
      [&](int dirFd, const dirent& found) {
        if (!Masks.Takes(found.d_name)) {
          OtherName(dirFd, found);
          return;
        }
        if (batched && Way.Probe && TypeOf(found) == DT_REG &&
            found.d_name[0] != '.') {
          ProbeAnswer early = Tools.Feed.Probe(found.d_name, Masks);
          Way.Probe = early.Found == Probed::Nothing;
          if (early.Found == Probed::OnDisk) {
            Way.Hand = early.Hand;
            if (queries.Filled() > 0) queries.Ask(dirFd);
            deliverAll();
            batched = false;
          }
        }
        if (!batched) {
          OneName(dirFd, found);
          return;
        }
        if (!queries.Add(found.d_name, TypeOf(found))) {
          queries.Ask(dirFd);
          if (queries.Asked() == 2) deliverOldest();
          // No name is longer than a batch holds, but one would still be
          // delivered in its place.
          if (!queries.Add(found.d_name, TypeOf(found))) {
            deliverAll();
            Deliver(found.d_name, StatusOf(dirFd, found.d_name));
            return;
          }
        }
        if (Way.Hand && found.d_name[0] != '.') {
          Tools.Feed.Hand(found.d_name, TypeOf(found));
        }
      },
      [&](int dirFd) {
        if (!batched) {
          TakeAllLagging(dirFd);
          return;
        }
        if (queries.Filled() > 0) queries.Ask(dirFd);
        deliverAll();
      });
}

}  // namespace

int ListDirectory(ListingTools tools, StatusQueries* queries,
                  const FileMasks& masks, uint8_t filter,
                  const EntrySink& sink, const EntrySink* subdirectories) {
  tools.Hour = LocalHour{};
  // The subdirectories the walk will enter come with this listing.
  if (subdirectories != nullptr) tools.Feed.BeginSubdirectoryListing();
  Listing listing(tools, masks, filter, sink, subdirectories);
  if (queries == nullptr) return listing.InOrder();
  const ServedListing served(*queries);
  if (queries->Batched() && listing.InBatchesAllowed()) {
    return listing.InBatches(*queries);
  }
  return listing.InOrder();
}

int StatusOfPath(LocalHour& hour, const std::string& path, DirEntry& entry) {
  struct stat own;
  if (fstatat(AT_FDCWD, path.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  const NameStatus status = StatusOf(AT_FDCWD, path.c_str());
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  entry = EntryOf(name.c_str(), status, hour);
  // "." and ".." are the directories they name, not hidden entries.
  if (name == "." || name == "..") entry.Attr &= static_cast<uint8_t>(~AttrHidden);
  return 0;
}
