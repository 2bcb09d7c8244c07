/*
 * Provides a directory tree, files, a report, a console, a clock, an allocator and threads from
 * objects in memory, fails where a test planned it, and records what was asked. Paths are resolved
 * node by node from the root, the current directory or a held one, and planned faults are looked
 * up by the path that PathOf gives. Handles are indexes into vectors, and closing one clears its
 * slot without removing it, so the other handles stay valid. FileLock guards the tables of files
 * and held directories, and TreeLock keeps Renew apart from searches of held directories. Test
 * hooks are called with neither lock held.
 */
#include "support/memory_services.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/break_flag.h"
#include "platform/directory_rules.h"
#include "platform/spare_memory.h"

namespace {

// Empty parts are dropped, so "/a//b/" gives a and b. The leading slash is lost with them, and a
// caller that cares must look for it itself; "." and ".." are kept as parts.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

MemoryNode* Child(MemoryNode* dir, const std::string& name) {
  auto found = dir->ByName.find(name);
  return found == dir->ByName.end() ? nullptr : found->second;
}

// The directory an entry stands for: itself, or what it is mounted from.
MemoryNode* Target(MemoryNode* node) {
  return node->MountOf != nullptr ? node->MountOf : node;
}

}  // namespace

MemoryServices::MemoryServices() {
  Root.IsDirectory = true;
  Root.Inode = 1;
}

// Makes every missing directory on the way and reuses those that exist. The attributes go to the
// last one only and are added to what it has. The reference stays valid as the tree grows, since
// Children holds pointers to nodes and not the nodes.
MemoryNode& MemoryServices::AddDirectory(const std::string& path,
                                         uint8_t attr) {
  MemoryNode* dir = &Root;
  for (const std::string& name : SplitPath(path)) {
    MemoryNode* next = Child(dir, name);
    if (next == nullptr) {
      auto node = std::make_unique<MemoryNode>();
      node->Name = name;
      node->IsDirectory = true;
      node->Parent = dir;
      node->Inode = NextInode++;
      next = node.get();
      // ByName keeps a plain pointer while Children owns the node, so the pointer has to be taken
      // before the move below.
      dir->ByName.emplace(name, next);
      dir->Children.push_back(std::move(node));
    }
    // Goes on inside the mounted directory: with /m mounted from /a, adding /m/x puts x into /a.
    dir = Target(next);
  }
  dir->Attr |= attr;
  return *dir;
}

// The path must have at least one part, the file's name. Directories missing above it are made
// without attributes.
MemoryNode& MemoryServices::AddFile(const std::string& path,
                                    const std::string& content, uint32_t stamp,
                                    uint8_t attr) {
  std::vector<std::string> parts = SplitPath(path);
  std::string name = parts.back();
  parts.pop_back();
  std::string dirPath;
  for (const std::string& part : parts) dirPath += "/" + part;
  MemoryNode& dir = AddDirectory(dirPath);
  auto node = std::make_unique<MemoryNode>();
  node->Name = name;
  node->Content = content;
  node->Stamp = stamp;
  node->Attr = attr;
  node->Parent = &dir;
  node->Inode = NextInode++;
  MemoryNode& added = *node;
  // emplace leaves an existing name alone, so a path added twice would go on finding the first
  // node although both are listed.
  dir.ByName.emplace(name, &added);
  dir.Children.push_back(std::move(node));
  return added;
}

void MemoryServices::AddMount(const std::string& path,
                              const std::string& target) {
  MemoryNode& mount = AddDirectory(path);
  // The target must already be in the tree, or the entry stays an ordinary directory. Find steps
  // through mounts itself, so MountOf is the directory finally reached and Target needs a single
  // step.
  mount.MountOf = Find(target);
}

MemoryNode* MemoryServices::Find(const std::string& path) {
  return Resolve(&Root, path);
}

// A path that is missing or names a file leaves the current directory as it was, without a sign.
void MemoryServices::SetCurrent(const std::string& path) {
  MemoryNode* node = Find(path);
  if (node != nullptr && node->IsDirectory) Current = Target(node);
}

std::string MemoryServices::CurrentPath() const { return PathOf(Current); }

size_t MemoryServices::OpenFiles() const {
  std::lock_guard<std::mutex> lock(FileLock);
  size_t open = 0;
  for (const OpenFileState& file : Files) {
    if (file.Node != nullptr) ++open;
  }
  return open;
}

// An empty path gives `from`, and a part looked up below a file gives null. Mounts are left behind
// at once, so ".." after one goes to the parent of the mounted directory: with /m mounted from
// /a/b, "/m/.." is /a. At the root ".." stays there.
MemoryNode* MemoryServices::Resolve(MemoryNode* from, const std::string& path) {
  MemoryNode* node = (!path.empty() && path[0] == '/') ? &Root : from;
  for (const std::string& name : SplitPath(path)) {
    if (!node->IsDirectory) return nullptr;
    if (name == ".") continue;
    if (name == "..") {
      if (node->Parent != nullptr) node = node->Parent;
      continue;
    }
    MemoryNode* next = Child(node, name);
    if (next == nullptr) return nullptr;
    node = next->IsDirectory ? Target(next) : next;
  }
  return node;
}

// Walks up through Parent and then spells the chain backwards. As Resolve replaces a mounted
// directory by its target, the path is the physical one, and a fault planned for such a directory
// must be keyed by that path.
std::string MemoryServices::PathOf(const MemoryNode* node) const {
  if (node == &Root) return "/";
  std::vector<const MemoryNode*> chain;
  for (const MemoryNode* n = node; n != &Root && n != nullptr; n = n->Parent) {
    chain.push_back(n);
  }
  std::string path;
  for (auto n = chain.rbegin(); n != chain.rend(); ++n) path += "/" + (*n)->Name;
  return path;
}

void MemoryServices::PrepareProcess() {}

// The planned limits count bytes of the whole report, not of one call, and the lowest one reached
// decides how much is taken. With 90 bytes written and FailWriteAfter 100, a write of 30 takes 10
// and returns the code. A write of just 10 still succeeds, and the next one fails with nothing
// written.
int MemoryServices::WriteReport(const char* data, size_t size, size_t& written,
                                ReportWait wait) {
  written = 0;
  if (ReportClosed) return EBADF;
  size_t room = size;
  bool fails = false;
  if (Faults.FailWriteAfter >= 0) {
    uint64_t limit = static_cast<uint64_t>(Faults.FailWriteAfter);
    // The comparison keeps the unsigned subtraction from wrapping when the report is already past
    // the limit.
    uint64_t left = Report.size() < limit ? limit - Report.size() : 0;
    if (left < room) {
      room = static_cast<size_t>(left);
      fails = true;
    }
  }
  bool breaks = false;
  // A planned break takes effect only in a write that a break may interrupt; other waits pass over
  // it and leave it planned.
  if (Faults.BreakAfterWrite >= 0 && wait == ReportWait::UntilBreak) {
    uint64_t limit = static_cast<uint64_t>(Faults.BreakAfterWrite);
    uint64_t left = Report.size() < limit ? limit - Report.size() : 0;
    if (left < room) {
      room = static_cast<size_t>(left);
      breaks = true;
    }
  }
  bool stalls = false;
  if (Faults.StallAfterWrite >= 0) {
    uint64_t limit = static_cast<uint64_t>(Faults.StallAfterWrite);
    uint64_t left = Report.size() < limit ? limit - Report.size() : 0;
    if (left < room) {
      room = static_cast<size_t>(left);
      stalls = true;
    }
  }
  Report.append(data, room);
  written = room;
  if (Faults.TakeBackAfterWrite >= 0 &&
      Report.size() >= static_cast<uint64_t>(Faults.TakeBackAfterWrite)) {
    // Cleared first, so that the memory is taken back in one write only; TookBack keeps the answer
    // for the test.
    Faults.TakeBackAfterWrite = -1;
    Faults.TookBack = TakeBackHeldMemory();
  }
  // A later check sets its flag only if its limit is lower than those before, so the last flag set
  // names the limit met first. The returns therefore run in the reverse order of the checks.
  if (stalls) return Stalled(wait);
  if (fails && Faults.FailWriteOnce) Faults.FailWriteAfter = -1;
  if (breaks) {
    // As a signal arriving while the write blocks.
    Faults.BreakAfterWrite = -1;
    NoteBreak();
    return EINTR;
  }
  return fails ? Faults.FailWriteCode : 0;
}

// Decides how a write that makes no progress ends. A wait that a break can end gets one, and a
// brief wait times out. A wait for the whole write would never return, so Hung records that for
// the test and EIO lets the call come back.
int MemoryServices::Stalled(ReportWait wait) {
  switch (wait) {
    case ReportWait::UntilBreak:
      NoteBreak();
      return EINTR;
    case ReportWait::BrieflyAfterBreak:
      return ETIMEDOUT;
    case ReportWait::Whole:
      break;
  }
  Hung = true;
  return EIO;
}

int MemoryServices::CloseReport() {
  ReportClosed = true;
  return 0;
}

void MemoryServices::WriteConsole(std::string_view text) {
  std::lock_guard<std::mutex> lock(ConsoleLock);
  Console += text;
  // Single writes are kept apart only for a terminal, where LineWrites counts them; Console has
  // the joined text either way.
  if (ConsoleTerminal) ConsoleWrites.emplace_back(text);
}

size_t MemoryServices::LineWrites() const {
  std::lock_guard<std::mutex> lock(ConsoleLock);
  size_t count = 0;
  // With position 0, rfind looks at the start alone, so this counts the writes that begin with a
  // carriage return and not those that merely contain one.
  for (const std::string& write : ConsoleWrites) count += write.rfind('\r', 0) == 0;
  return count;
}

bool MemoryServices::ConsoleIsTerminal() { return ConsoleTerminal; }

bool MemoryServices::ReportIsTerminal() { return ReportTerminal; }

size_t MemoryServices::ConsoleColumns() { return Columns; }

// Time moves only when it is asked for. fetch_add returns the value before the step, so from 0
// with a step of 100 the calls give 0, 100, 200.
uint64_t MemoryServices::SteadyMilliseconds() { return Clock.fetch_add(ClockStep); }

int MemoryServices::CurrentDirectory(std::string& path) {
  if (Faults.FailCurrentDirectory != 0) return Faults.FailCurrentDirectory;
  path = PathOf(Current);
  return 0;
}

int MemoryServices::PhysicalPath(std::string& path) {
  if (Faults.FailPhysicalPath != 0) return Faults.FailPhysicalPath;
  path = PathOf(Current);
  return 0;
}

int MemoryServices::CurrentDirectoryId(DirId& id) {
  // Every node is on device 1, so the inode alone tells directories apart.
  id = DirId{1, Current->Inode};
  return 0;
}

// Compares no identity, unlike ChangeIntoListed. A planned swap is looked up for the directory
// named, but a planned failure for the one finally reached. Current changes only on success.
int MemoryServices::ChangeDirectory(const std::string& path) {
  MemoryNode* node = Resolve(Current, path);
  if (node == nullptr) return ENOENT;
  // The change follows a link, wherever it leads.
  auto swap = Faults.SwappedForLink.find(PathOf(node));
  if (swap != Faults.SwappedForLink.end()) node = Find(swap->second);
  if (node == nullptr) return ENOENT;
  if (!node->IsDirectory) return ENOTDIR;
  if (!Faults.FailChangeInto.empty()) {
    auto fault = Faults.FailChangeInto.find(PathOf(node));
    if (fault != Faults.FailChangeInto.end()) return fault->second;
  }
  Current = node;
  return 0;
}

int MemoryServices::CheckListed(const std::string& name, DirId listed,
                                MemoryNode*& node) {
  // Called before the name is resolved for the check, so a hook that changes the tree acts between
  // the listing and the entering. A name that leads nowhere is still reported, as a path below the
  // current directory.
  if (OnChangeInto) {
    MemoryNode* at = Resolve(Current, name);
    OnChangeInto(at != nullptr ? PathOf(at) : PathOf(Current) + "/" + name);
  }
  node = Resolve(Current, name);
  return CheckListedNode(node, listed);
}

// ESTALE means that the name now leads to something other than what was listed: a file, a link or
// another inode. A directory listed with inode 7 that Renew gave 12 fails this way. A planned
// fault counts only once the identity has matched.
int MemoryServices::CheckListedNode(const MemoryNode* node, DirId listed) {
  if (node == nullptr) return ENOENT;
  if (!node->IsDirectory) return ESTALE;
  if (Faults.SwappedForLink.count(PathOf(node)) != 0) return ESTALE;
  if (DirId{1, node->Inode} != listed) return ESTALE;
  auto fault = Faults.FailChangeInto.find(PathOf(node));
  if (fault != Faults.FailChangeInto.end()) return fault->second;
  return 0;
}

int MemoryServices::ChangeIntoListed(const std::string& name, DirId listed) {
  MemoryNode* node = nullptr;
  const int code = CheckListed(name, listed, node);
  if (code == 0) Current = node;
  return code;
}

// As ChangeIntoListed, and the name must still lead to the directory held.
int MemoryServices::ChangeIntoHeld(const std::string& name, int handle,
                                   DirId listed) {
  MemoryNode* held = nullptr;
  {
    // Held only for the lookup, since other threads may add to Held. CheckListed runs a hook, and
    // one that called HeldDirectories would wait for ever if this thread still had the lock.
    std::lock_guard<std::mutex> lock(FileLock);
    held = Held.at(static_cast<size_t>(handle));
  }
  MemoryNode* node = nullptr;
  const int code = CheckListed(name, listed, node);
  if (code != 0) return code;
  // A closed handle's slot is null and so ends here too, because node is known to be a directory
  // by now.
  if (node != held) return ESTALE;
  Current = held;
  ++EnteredHeld;
  return 0;
}

int MemoryServices::RecordStartDir(std::string& path) {
  StartDir = Current;
  path = PathOf(Current);
  return 0;
}

// The attempt is logged even when it is made to fail. If no start directory was recorded, the
// current one stays and the call succeeds.
int MemoryServices::ChangeToStartDir() {
  Log.push_back("back to start");
  if (Faults.FailChangeToStartDir != 0) return Faults.FailChangeToStartDir;
  if (StartDir != nullptr) Current = StartDir;
  return 0;
}

static std::string MaskText(const FileMasks& masks) {
  std::string text;
  for (const std::string& mask : masks.All()) {
    text += text.empty() ? mask : " " + mask;
  }
  return text;
}

// Counts how often a run that used several listing threads went back to one or none. The sequence
// 4, 4, 1, 1, 4, 0 counts two: the second 1 adds nothing because the threads were already given
// up.
void MemoryServices::NoteSearch(const FileMasks& masks, size_t threads) {
  ListingThreadsAsked.push_back(threads);
  ListingMasks.push_back(MaskText(masks));
  if (threads > 1) {
    ListingThreadsHold = true;
  } else if (ListingThreadsHold) {
    ListingThreadsHold = false;
    ++ListingThreadsGivenUp;
  }
}

int MemoryServices::SearchDirectory(const FileMasks& masks, uint8_t filter,
                                    const EntrySink& sink, size_t threads,
                                    const EntrySink* subdirectories) {
  NoteSearch(masks, threads);
  return Search(Current, masks, filter, sink, subdirectories);
}

// As ChangeIntoListed checks, and as it fails: a directory the run could
// not enter is not held either.
int MemoryServices::OpenListedDirectory(int from, const std::string& path,
                                        DirId listed, int& handle) {
  MemoryNode* base = Current;
  if (from != InCurrentDirectory) {
    std::lock_guard<std::mutex> lock(FileLock);
    base = Held.at(static_cast<size_t>(from));
  }
  MemoryNode* node = Resolve(base, path);
  if (OnOpenListed && node != nullptr) OnOpenListed(PathOf(node));
  const int code = CheckListedNode(node, listed);
  if (code != 0) return code;
  // Adding the node and reading its index happen under one lock; otherwise two threads opening at
  // once could get the same handle. On failure the function has returned before this, with
  // `handle` untouched.
  std::lock_guard<std::mutex> lock(FileLock);
  OpenedAhead.push_back(PathOf(node));
  Held.push_back(node);
  handle = static_cast<int>(Held.size() - 1);
  return 0;
}

// The run's thread may renew a directory meanwhile (a test's hook), which
// waits for the searches of other threads (TreeLock); nothing else of the
// tree changes while a run lasts.
int MemoryServices::SearchOpenDirectory(int handle, const FileMasks& masks,
                                        uint8_t filter, const EntrySink& sink,
                                        const EntrySink* subdirectories) {
  MemoryNode* dir = nullptr;
  {
    std::lock_guard<std::mutex> lock(FileLock);
    dir = Held.at(static_cast<size_t>(handle));
    ListingThreadsAsked.push_back(0);
    ListingMasks.push_back(MaskText(masks));
  }
  // Called between the two locks, so that the hook itself may call Renew, which takes TreeLock.
  // The node found above stays usable then, as Renew changes only its inode.
  if (OnSearchOpen) OnSearchOpen(PathOf(dir));
  std::lock_guard<std::mutex> lock(TreeLock);
  return Search(dir, masks, filter, sink, subdirectories);
}

void MemoryServices::CloseDirectory(int handle) {
  std::lock_guard<std::mutex> lock(FileLock);
  Held.at(static_cast<size_t>(handle)) = nullptr;
}

size_t MemoryServices::HeldDirectories() const {
  std::lock_guard<std::mutex> lock(FileLock);
  size_t open = 0;
  for (const MemoryNode* node : Held) open += node != nullptr;
  return open;
}

// Makes the directory pass for a new one of the same name: ids taken from earlier listings no
// longer match it, while its content and path stay the same.
void MemoryServices::Renew(const std::string& path) {
  std::lock_guard<std::mutex> lock(TreeLock);
  MemoryNode* node = Find(path);
  if (node != nullptr) node->Inode = NextInode++;
}

static DirEntry EntryOf(MemoryNode& node) {
  DirEntry entry;
  entry.Name = node.Name;
  entry.Attr = node.Attr;
  if (node.IsDirectory) entry.Attr |= AttrDirectory;
  if (!node.Name.empty() && node.Name[0] == '.') entry.Attr |= AttrHidden;
  entry.Stamp = node.Stamp;
  entry.MTime = node.MTime;
  // ListedSize, when not negative, lets a listing give a size other than the content's.
  entry.Size = node.ListedSize >= 0 ? static_cast<uint64_t>(node.ListedSize)
                                    : node.Content.size();
  // Name and attributes are the mount's own, but the id is that of the directory it leads to.
  // Entering a mount resolves to that directory, so with the mount's own inode CheckListedNode
  // would refuse it as stale.
  entry.Id = DirId{1, Target(&node)->Inode};
  entry.LinkToDirectory = node.LinkToDirectory;
  return entry;
}

// A planned failure comes after some entries have been given: with After 2 and five children, the
// sinks see two and then the code is returned. If After is not below the number of children, the
// listing is complete and succeeds.
int MemoryServices::Search(MemoryNode* dir, const FileMasks& masks,
                           uint8_t filter, const EntrySink& sink,
                           const EntrySink* subdirectories) {
  size_t end = dir->Children.size();
  int code = 0;
  auto fault = Faults.FailListing.find(PathOf(dir));
  bool fails = fault != Faults.FailListing.end();
  if (fails && fault->second.After < end) {
    end = fault->second.After;
    code = fault->second.Code;
  }
  // Index-based: the sink may add nothing, but a throw must leave no state.
  for (size_t i = 0; i < end; ++i) {
    MemoryNode& node = *dir->Children[i];
    DirEntry entry = EntryOf(node);
    // Subdirectories are reported whatever the masks and the filter say, except those whose name
    // starts with a dot.
    if (subdirectories != nullptr && (entry.Attr & AttrDirectory) != 0 &&
        entry.Name[0] != '.') {
      // A copy, so that nothing done to it by the first sink can reach the entry given to the
      // second.
      DirEntry copy = entry;
      (*subdirectories)(copy);
    }
    if (masks.Takes(node.Name) && PassesFilter(entry.Attr, filter)) sink(entry);
  }
  return code;
}

int MemoryServices::StatusOfEntry(const std::string& path, DirEntry& entry) {
  StatusAsked.push_back(path);
  MemoryNode* node = Resolve(Current, path);
  if (node == nullptr) return ENOENT;
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Such a path ends in no name that could be looked up in a parent, so a bare directory entry is
  // made from the node itself.
  if (name.empty() || name == "." || name == "..") {
    entry = DirEntry{};
    entry.Name = name;
    entry.Attr = AttrDirectory;
    entry.Id = DirId{1, node->Inode};
    return 0;
  }
  // The entry itself, not what a mount of it leads to.
  MemoryNode* parent = Resolve(Current, path.substr(0, slash + 1));
  // Without a slash, `slash + 1` wraps from npos to 0, the parent's path is empty, and Resolve
  // gives the current directory.
  MemoryNode* own = parent == nullptr ? nullptr : Child(parent, name);
  if (own == nullptr) return ENOENT;
  entry = EntryOf(*own);
  return 0;
}

int MemoryServices::OpenList(const std::string& path, int& handle) {
  const std::string* content = &Input;
  if (path != "-") {
    MemoryNode* node = Resolve(Current, path);
    if (node == nullptr) return ENOENT;
    if (node->IsDirectory) return EISDIR;
    content = &node->Content;
  }
  Lists.push_back(OpenListState{content, 0});
  handle = static_cast<int>(Lists.size() - 1);
  ++OpenLists;
  return 0;
}

int MemoryServices::ReadList(int handle, char* buffer, size_t count,
                             size_t& got) {
  OpenListState& list = Lists.at(static_cast<size_t>(handle));
  Log.push_back("read list");
  // ListReadLimit forces short reads: 10 bytes of content with a limit of 4 come as 4, 4 and 2.
  // After that `got` is 0 with code 0, which marks the end.
  got = std::min({count, ListReadLimit, list.Content->size() - list.Offset});
  list.Content->copy(buffer, got, list.Offset);
  list.Offset += got;
  return 0;
}

void MemoryServices::CloseList(int handle) {
  Lists.at(static_cast<size_t>(handle)).Content = nullptr;
  --OpenLists;
}

int MemoryServices::OpenFile(const std::string& name, int& handle,
                             uint64_t& size) {
  return OpenFileFrom(nullptr, name, handle, size);
}

int MemoryServices::OpenFileIn(int directory, const std::string& name,
                               int& handle, uint64_t& size) {
  MemoryNode* dir = nullptr;
  if (directory != InCurrentDirectory) {
    std::lock_guard<std::mutex> lock(FileLock);
    dir = Held.at(static_cast<size_t>(directory));
  }
  return OpenFileFrom(dir, name, handle, size);
}

// `dir` null: the current directory.
int MemoryServices::OpenFileFrom(MemoryNode* dir, const std::string& name,
                                 int& handle, uint64_t& size) {
  // Called before the lock is taken, so the hook may itself open or count files.
  if (OnOpen) OnOpen(name);
  std::lock_guard<std::mutex> lock(FileLock);
  Log.push_back("open " + name);
  // Records how many planned files were still waiting, this one included: after two FileAhead
  // calls, two opens record 2 and 1. An open that then fails is counted too.
  PlannedAtOpen.push_back(PlanAhead);
  if (PlanAhead > 0) --PlanAhead;
  MemoryNode* node = Resolve(dir != nullptr ? dir : Current, name);
  if (node == nullptr) return ENOENT;
  if (node->IsDirectory) return EISDIR;
  std::string path = PathOf(node);
  auto fault = Faults.FailOpen.find(path);
  if (fault != Faults.FailOpen.end()) return fault->second;
  Files.push_back(OpenFileState{node, 0, path});
  handle = static_cast<int>(Files.size() - 1);
  size = node->Content.size();
  auto stale = Faults.StaleSize.find(path);
  // Only the size told to the caller changes; ReadFile still goes by the real content, as with a
  // file that grew or shrank.
  if (stale != Faults.StaleSize.end()) size = stale->second;
  return 0;
}

// A planned fault cuts the file off at its offset, and only a read that it leaves short fails.
// With the fault at 50 and reads of 30, the first succeeds, the second gets 20 and EIO, and later
// ones get 0 and EIO. At the plain end of the content `got` is 0 and the code 0.
int MemoryServices::ReadFile(int handle, uint8_t* buffer, size_t count,
                             size_t& got) {
  std::lock_guard<std::mutex> lock(FileLock);
  OpenFileState& file = Files.at(static_cast<size_t>(handle));
  Log.push_back("read " + file.Node->Name);
  const std::string& content = file.Node->Content;
  got = 0;
  uint64_t end = content.size();
  auto fault = Faults.FailReadAt.find(file.Path);
  bool fails = false;
  if (fault != Faults.FailReadAt.end() && fault->second < end) {
    end = fault->second;
    fails = true;
  }
  if (file.Offset < end) {
    got = static_cast<size_t>(std::min<uint64_t>(count, end - file.Offset));
    content.copy(reinterpret_cast<char*>(buffer), got,
                 static_cast<size_t>(file.Offset));
    file.Offset += got;
  }
  return (fails && got < count) ? EIO : 0;
}

void MemoryServices::CloseFile(int handle) {
  std::lock_guard<std::mutex> lock(FileLock);
  Files.at(static_cast<size_t>(handle)).Node = nullptr;
  // Also lets go the threads that StartAfterAClose holds back, which wait for this count to leave
  // 0.
  ++Closes;
}

namespace {

// What a thread that waits for a close runs first.
struct HeldStart {
  void* (*Start)(void*);
  void* Arg;
  const std::atomic<uint64_t>* Closes;
};

void* StartAfterAClose(void* held) {
  // The new thread owns the struct, so it copies it and frees it before the wait. The count of
  // closes has to outlive the thread.
  const HeldStart start = *static_cast<HeldStart*>(held);
  delete static_cast<HeldStart*>(held);
  while (start.Closes->load() == 0) std::this_thread::yield();
  return start.Start(start.Arg);
}

}  // namespace

// Memory needs no reading ahead; what is asked is only recorded.
void MemoryServices::ExpectReads(uint64_t bytesPerFile) {
  ExpectedBytes = bytesPerFile;
}

// The order stored here decides which list FileAhead writes to, so this call has to come first.
size_t MemoryServices::FilesAhead(FileOrder order) {
  Order = order;
  return order == FileOrder::Listed ? PlanDepth : FetchDepth;
}

void MemoryServices::FileAhead(const std::string& name, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(FileLock);
  std::string told = name + " " + std::to_string(bytes);
  if (Order == FileOrder::Any) {
    FetchedAhead.push_back(told);
    return;
  }
  PlannedReads.push_back(told);
  ReadPlanInForce = true;
  // Only planned reads are counted, and OpenFileFrom takes one off at each open. Files fetched in
  // any order return above and leave the count alone.
  ++PlanAhead;
}

void MemoryServices::EndFiles() {
  std::lock_guard<std::mutex> lock(FileLock);
  ReadPlanInForce = false;
  // Files planned but never opened are dropped, or they would be counted at the opens of the next
  // round.
  PlanAhead = 0;
}

void MemoryServices::WillEnter(const std::string& name, DirId) {
  WillEnterNames.push_back(name);
}

ScanTuning MemoryServices::Tuning() {
  ScanTuning tuning;
  tuning.FilesWorthWorkers = WorkersWorth;
  tuning.FileWorthFrames = FileWorthFrames;
  tuning.ImageWorthFrame = ImageWorthFrame;
  tuning.FrameWindow = FrameWindow;
  // Captures this object, which must outlive every use of the tuning.
  tuning.MakeThread = [this](pthread_t* thread, const pthread_attr_t* attr,
                             void* (*start)(void*), void* arg) {
    // Counted even when refused. With RefuseThreadsFrom 3 the first two requests go through and
    // the third and all later ones get EAGAIN; a value below 1 refuses none.
    ++ThreadsAsked;
    if (Faults.RefuseThreadsFrom >= 1 &&
        ThreadsAsked >= static_cast<uint64_t>(Faults.RefuseThreadsFrom)) {
      return EAGAIN;
    }
    if (!ThreadsWaitForAClose) return pthread_create(thread, attr, start, arg);
    auto* held = new HeldStart{start, arg, &Closes};
    int code = pthread_create(thread, attr, StartAfterAClose, held);
    // Only a thread that started takes over the struct, so it is freed here when none did.
    if (code != 0) delete held;
    return code;
  };
  return tuning;
}

// A failure takes the same way as the program's: DosServices::Allocate
// gives the spare back.
void* MemoryServices::AllocateBlock(size_t size) {
  std::lock_guard<std::mutex> lock(FileLock);
  // Failed requests count as well. With FailAllocation 5 and FailAllocationsAfter 2, the requests
  // numbered 5, 6 and 7 get null, and the eighth is served again.
  ++Allocations;
  if (Faults.FailAllocation >= 0 &&
      Allocations >= static_cast<uint64_t>(Faults.FailAllocation) &&
      Allocations <= Faults.FailAllocation + Faults.FailAllocationsAfter) {
    return nullptr;
  }
  void* block = std::malloc(size);
  if (block != nullptr) ++LiveBlocks;
  return block;
}

void MemoryServices::Release(void* block) {
  std::lock_guard<std::mutex> lock(FileLock);
  // Null was never counted as a live block, so it must return before the count goes down.
  if (block == nullptr) return;
  --LiveBlocks;
  std::free(block);
}
