// The registry file shared by every process of the user. A change takes an exclusive lock
// on a sibling lock file, re-reads the file when it changed since it was last read, applies
// the change and writes a new file renamed over the old one (or, for a large file, appends
// the changed keys as a patch, which readers take only once it is whole); a read takes no
// lock and re-reads only when one stat shows the file changed. So concurrent writers lose
// nothing, a crash leaves the old or the new file (or the file without the patch it was
// appending), never a torn one, and a reader always finds a whole file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <mutex>
#include <string>

#include "registry/RegistryTree.h"

namespace tav::registry {

class Store {
 public:
  static Store& Instance();

  // Calls read(const Tree&) and returns its result, or the error of reaching the file
  // (ERROR_BADDB for a file that is not a complete registry file).
  template <class F>
  LONG Read(F&& read) {
    std::lock_guard guard(mutex_);
    Session session(*this, false);
    if (session.error != ERROR_SUCCESS) return session.error;
    return read(static_cast<const Tree&>(tree_));
  }

  // Groups the calling thread's changes until the outermost batch ends: they are applied
  // under the writers' lock, held for the whole batch (other threads and processes wait),
  // and the file is written once, by EndBatch, which returns that write's error. A change
  // that fails after altering the tree drops the batch's unwritten changes.
  void BeginBatch();
  LONG EndBatch();

  // Calls change(Tree&, bool& changed); when it sets changed and succeeds, writes the file.
  // A change that fails after altering the tree makes the next session re-read the file.
  template <class F>
  LONG Write(F&& change) {
    std::lock_guard guard(mutex_);
    if (batchDepth_ > 0) return WriteInBatch(change);
    Session session(*this, true);
    if (session.error != ERROR_SUCCESS) return session.error;
    bool changed = false;
    LONG result;
    try {
      result = change(tree_, changed);
    } catch (...) {
      if (changed) Forget();
      throw;
    }
    if (changed && result == ERROR_SUCCESS) result = Commit();
    if (changed && result != ERROR_SUCCESS) Forget();
    return result;
  }

  // The time the file was last written (zero when there is none); valid inside a session.
  FILETIME LastWriteTime() const;

 private:
  // Holds the lock file's lock for one operation and brings the tree up to date.
  struct Session {
    Session(Store& store, bool exclusive);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    LONG error = ERROR_SUCCESS;
    int lockFd = -1;
  };

  LONG Lock(int& lockFd);  // the writers' exclusive lock
  static void Unlock(int& lockFd);

  template <class F>
  LONG WriteInBatch(F& change) {
    if (batchError_ != ERROR_SUCCESS) return batchError_;
    const LONG error = Refresh();
    if (error != ERROR_SUCCESS) return error;
    bool changed = false;
    LONG result;
    try {
      result = change(tree_, changed);
    } catch (...) {
      if (changed) DropBatch();
      throw;
    }
    if (changed && result == ERROR_SUCCESS) batchDirty_ = true;
    if (changed && result != ERROR_SUCCESS) DropBatch();
    return result;
  }
  void DropBatch() {
    Forget();
    batchDirty_ = false;
  }
  LONG Refresh();
  // Writes the changes: appended to the file as a patch when it is large and its patches
  // stay a small share of it, else the whole tree to a new file renamed over it.
  LONG Commit();
  bool CanAppend() const;
  LONG Append(const std::string& patch);
  LONG WriteWhole();
  void Forget();
  bool Unchanged(const struct stat& st) const;
  void Remember(int fd, const struct stat& st);

  std::recursive_mutex mutex_;  // held by a batch from its beginning to its end
  int batchDepth_ = 0;          // the batches of the thread holding mutex_
  int batchLockFd_ = -1;
  bool batchDirty_ = false;
  LONG batchError_ = ERROR_SUCCESS;
  std::string path_;  // the file the tree was read from
  bool loaded_ = false;
  bool bad_ = false;
  // The file last read or written, kept open so that no later file can take its inode
  // number while it is compared against.
  int fileFd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = 0;
  timespec mtime_{};
  size_t treeBytes_ = 0;      // of the file: the whole tree
  size_t completeBytes_ = 0;  // the tree and the whole patches after it
  Tree tree_;

  // Files from this size on take changes as patches, up to a quarter of the tree's size.
  static constexpr size_t kAppendFrom = 256 * 1024;
  static constexpr size_t kPatchShare = 4;
};

}  // namespace tav::registry
