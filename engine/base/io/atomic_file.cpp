#include "base/io/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/io/file_stream.h"
#include "base/io/file_system.h"

namespace {

// One replacement at a time in the process: two writers of the same file
// (the profile's save thread and a menu's save) would share its temporary
// name and could rename each other's half-written bytes into place.
std::mutex s_replaceLock;

bool writeAll(int fd, const uint8_t* data, int64_t size) {
  while (size > 0) {
    const size_t chunk = size > (1 << 30) ? (1u << 30) : static_cast<size_t>(size);
    const ssize_t written = ::write(fd, data, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Syncs the folder that holds `filePath`, so that the new directory entry is
// on disk too. A file system that cannot sync folders is not an error.
void syncParentFolder(const char* filePath) {
  char folder[4096];
  const char* slash = strrchr(filePath, '/');
  if (slash == nullptr) {
    strcpy(folder, ".");
  } else if (slash == filePath) {
    strcpy(folder, "/");
  } else {
    const size_t length = static_cast<size_t>(slash - filePath);
    if (length >= sizeof folder) return;
    memcpy(folder, filePath, length);
    folder[length] = 0;
  }
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool writeFileAtomic(const char* path, const void* data, int64_t size) {
  if (path == nullptr || size < 0 || (size > 0 && data == nullptr)) return false;
  const std::lock_guard<std::mutex> hold(s_replaceLock);
  char filePath[4096];
  if (!resolveDiskPath(path, filePath, sizeof filePath)) return false;
  char tempPath[4096 + 32];
  snprintf(tempPath, sizeof tempPath, "%s.%d.tmp", filePath, static_cast<int>(getpid()));

  struct stat status;
  const mode_t mode = stat(filePath, &status) == 0 ? (status.st_mode & 07777) : 0666;
  const int fd = ::open(tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size);
  // The temporary file was made private; give it the old file's bits (or the
  // usual ones less the umask) before it takes the name.
  if (ok) {
    mode_t wanted = mode;
    if (stat(filePath, &status) != 0) {
      const mode_t mask = umask(0);
      umask(mask);
      wanted = mode & ~mask;
    }
    ok = ::fchmod(fd, wanted) == 0;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    closeFileHandleCache(path);
    ok = ::rename(tempPath, filePath) == 0;
  }
  if (!ok) {
    ::unlink(tempPath);
  } else {
    syncParentFolder(filePath);
  }
  invalidateDiskPathCache();
  return ok;
}

namespace {

// The process id in a name "<anything>.<pid>.tmp", or 0.
int parseTemporaryOwner(const char* name) {
  const size_t length = strlen(name);
  if (length < 6 || strcmp(name + length - 4, ".tmp") != 0) return 0;
  size_t start = length - 4;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == length - 4 || start == 0 || name[start - 1] != '.') return 0;
  return atoi(name + start);
}

}  // namespace

int32_t removeStaleTemporaries(const char* folder) {
  char pattern[kMaxPath];
  if (!makePath(pattern, folder, "*.tmp")) return 0;
  int32_t removed = 0;
  char stale[16][kMaxPath];
  int32_t staleCount = 0;
  CFileFinder finder;
  for (bool found = finder.open(pattern); found && staleCount < 16; found = finder.findNext()) {
    const int owner = parseTemporaryOwner(finder.name());
    if (owner <= 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
    if (makePath(stale[staleCount], folder, finder.name())) ++staleCount;
  }
  finder.close();
  for (int32_t i = 0; i < staleCount; ++i) removed += deleteFile(stale[i]) ? 1 : 0;
  return removed;
}
