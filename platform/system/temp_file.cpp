#include "platform/system/temp_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kv {

namespace {

std::string& TempPathOverride() {
  static std::string path;
  return path;
}

TTempFailure& InjectedFailure() {
  static TTempFailure step = tfNone;
  return step;
}

std::string WithSlash(std::string Path) {
  if (Path.empty() || Path.back() != '/') Path += '/';
  return Path;
}

// mkostemp on "<Folder>/<Prefix>XXXXXX"; the descriptor, or -1. Name receives the path.
int MakeUnique(const std::string& Folder, const std::string& Prefix, std::string& Name) {
  if (TempFailureInjected(tfCreateFile)) {
    errno = EACCES;
    return -1;
  }
  const std::string pattern = WithSlash(Folder.empty() ? GetTempPath() : Folder) + Prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // Mode 0600 from mkostemp: no other user shares the file.
  const int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  Name.assign(buf.data());
  return fd;
}

}  // namespace

std::string GetTempPath() {
  if (!TempPathOverride().empty()) return WithSlash(TempPathOverride());
  const char* env = std::getenv("TMPDIR");
  return WithSlash(env && *env ? env : "/tmp");
}

void SetTempPathOverride(const std::string& Path) { TempPathOverride() = Path; }

std::string GetTempFileName(const std::string& Path, const std::string& Prefix) {
  std::string name;
  const int fd = MakeUnique(Path, Prefix, name);
  if (fd < 0) return std::string();
  ::close(fd);
  return name;
}

void InjectTempFailure(TTempFailure Step) { InjectedFailure() = Step; }

bool TempFailureInjected(TTempFailure Step) {
  if (Step == tfNone || InjectedFailure() != Step) return false;
  InjectedFailure() = tfNone;
  return true;
}

TTempFile::TTempFile(TTempFile&& Other) noexcept
    : FHandle(std::exchange(Other.FHandle, -1)), FFileName(std::move(Other.FFileName)),
      FUnlinked(std::exchange(Other.FUnlinked, false)), FRows(std::move(Other.FRows)) {
  Other.FFileName.clear();
}

TTempFile& TTempFile::operator=(TTempFile&& Other) noexcept {
  if (this != &Other) {
    Close();
    FHandle = std::exchange(Other.FHandle, -1);
    FFileName = std::move(Other.FFileName);
    FUnlinked = std::exchange(Other.FUnlinked, false);
    FRows = std::move(Other.FRows);
    Other.FFileName.clear();
  }
  return *this;
}

bool TTempFile::Create(const std::string& Folder, const std::string& Prefix) {
  Close();
  FHandle = MakeUnique(Folder, Prefix, FFileName);
  if (FHandle < 0) FFileName.clear();
  return FHandle >= 0;
}

bool TTempFile::CreateInMemory(const std::string& Prefix) {
  Close();
  if (TempFailureInjected(tfCreateFile)) {
    errno = ENOMEM;
    return false;
  }
  FHandle = ::memfd_create(Prefix.c_str(), MFD_CLOEXEC);
  if (FHandle < 0) return false;
  FFileName = "<" + Prefix + ">";
  FUnlinked = true;  // it never had a name to remove
  return true;
}

bool TTempFile::SetSize(int64_t Size, bool ReserveBlocks) {
  if (FHandle < 0 || Size < 0) return false;
  const int64_t old = GetSize();
  if (old < 0) return false;
  if (Size <= old || !ReserveBlocks) return ::ftruncate(FHandle, static_cast<off_t>(Size)) == 0;
  return Reserve(0, Size);
}

bool TTempFile::Reserve(int64_t Offset, int64_t Length) {
  if (FHandle < 0 || Offset < 0 || Length <= 0) return false;
  const int64_t old = GetSize();
  if (old < 0) return false;
  if (TempFailureInjected(tfReserveSpace)) {
    errno = ENOSPC;
    return false;
  }
  // Reserving the blocks now turns a full disk into an error here instead of
  // a SIGBUS on the first write through a mapping.
  const int rc = ::posix_fallocate(FHandle, static_cast<off_t>(Offset), static_cast<off_t>(Length));
  if (rc != 0) {
    // Give back what a partial reservation may have added.
    if (GetSize() > old) {
      const int undone = ::ftruncate(FHandle, static_cast<off_t>(old));
      (void)undone;
    }
    errno = rc;
    return false;
  }
  return true;
}

namespace {

// preadv or pwritev over every part, resumed after short and interrupted calls.
bool TransferAt(int Fd, int64_t Offset, iovec* Parts, int32_t Count, bool Write) {
  while (Count > 0) {
    if (Parts->iov_len == 0) {
      ++Parts;
      --Count;
      continue;
    }
    const int n = std::min<int32_t>(Count, IOV_MAX);
    const ssize_t done = Write ? ::pwritev(Fd, Parts, n, static_cast<off_t>(Offset))
                               : ::preadv(Fd, Parts, n, static_cast<off_t>(Offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {
      errno = Write ? ENOSPC : EIO;  // no progress: a full device, or the end of the file
      return false;
    }
    Offset += done;
    size_t left = static_cast<size_t>(done);
    while (Count > 0 && left >= Parts->iov_len) {
      left -= Parts->iov_len;
      ++Parts;
      --Count;
    }
    if (left > 0) {
      Parts->iov_base = static_cast<uint8_t*>(Parts->iov_base) + left;
      Parts->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

bool ReadFileRange(const TFileRange& Source, uint8_t* Out) {
  const int64_t row = Source.RowBytes > 0 ? Source.RowBytes : std::max<int64_t>(Source.Length, 1);
  if (Source.Fd < 0 || Source.Offset < 0 || Source.Length < 0 || Source.Length % row != 0 || (!Out && Source.Length)) {
    errno = EINVAL;
    return false;
  }
  iovec whole{Out, size_t(Source.Length)};
  if (Source.RowBytes <= 0) return TransferAt(Source.Fd, Source.Offset, &whole, 1, false);
  // Rows in the opposite order are read as they lie, some at a time, into a
  // block small enough to stay in the cache, and copied into their places
  // from there: a read into each row's place costs the system more per
  // byte than that extra copy.
  constexpr int64_t kBlockBytes = int64_t(64) << 10;
  const int64_t rows = std::max<int64_t>(kBlockBytes / row, 1);
  std::vector<uint8_t> block(size_t(std::min(rows * row, Source.Length)));
  for (int64_t done = 0; done < Source.Length;) {
    const int64_t n = std::min(int64_t(block.size()), Source.Length - done);
    iovec part{block.data(), size_t(n)};
    if (!TransferAt(Source.Fd, Source.Offset + done, &part, 1, false)) return false;
    for (int64_t r = 0; r < n; r += row)
      std::memcpy(Out + Source.Length - row - (done + r), block.data() + r, size_t(row));
    done += n;
  }
  return true;
}

bool TTempFile::WriteAt(int64_t Offset, iovec* Parts, int32_t Count) {
  if (FHandle < 0 || Offset < 0) {
    errno = EBADF;
    return false;
  }
  if (TempFailureInjected(tfWrite)) {
    errno = ENOSPC;
    return false;
  }
  return TransferAt(FHandle, Offset, Parts, Count, true);
}

bool TTempFile::WriteAt(int64_t Offset, iovec* Head, int32_t Count, const TFileRange& Source) {
  const int64_t row = Source.RowBytes > 0 ? Source.RowBytes : std::max<int64_t>(Source.Length, 1);
  if (FHandle < 0 || Offset < 0 || Source.Fd < 0 || Source.Offset < 0 || Source.Length < 0 ||
      Source.Length % row != 0) {
    errno = EINVAL;
    return false;
  }
  if (TempFailureInjected(tfWrite)) {
    errno = ENOSPC;
    return false;
  }
  return WriteThroughBlock(Offset, Head, Count, Source);
}

bool TTempFile::WriteThroughBlock(int64_t Offset, iovec* Head, int32_t Count, const TFileRange& Source) {
  // Blocks of whole rows are read into a buffer small enough to stay in the
  // cache and written from there; rows in the opposite order are read from
  // the source's last block first and listed last first, so that the write
  // itself turns them over, at no copy of its own. Every way of one copy
  // measured slower, a film of raw frames (640 x 480) into the store:
  // copy_file_range goes page by page through a pipe (about 1.4 times the
  // time, and leaves small pages that cost more to drop with the file), and a
  // mapping of the source handed to the write costs a fault for every few
  // pages of it (three to five times, more on a busy machine).
  constexpr int64_t kBlockBytes = int64_t(1) << 20;
  const bool reversed = Source.RowBytes > 0;
  const int64_t row = reversed ? Source.RowBytes : std::max<int64_t>(Source.Length, 1);
  const int64_t block =
      std::min(reversed ? std::max<int64_t>(kBlockBytes / row, 1) * row : kBlockBytes, Source.Length);
  try {
    if (FRows.size() < size_t(block)) FRows.resize(size_t(block));
  } catch (...) {
    errno = ENOMEM;
    return false;
  }
  std::vector<iovec> parts(Head, Head + Count);
  int64_t left = Source.Length;
  do {
    const int64_t n = std::min(left, block);
    const int64_t from = Source.Offset + (reversed ? left - n : Source.Length - left);
    iovec in{FRows.data(), size_t(n)};
    if (n > 0 && !TransferAt(Source.Fd, from, &in, 1, false)) return false;
    if (!reversed && n > 0) parts.push_back(in);
    for (int64_t r = reversed ? n - row : -1; r >= 0; r -= row) parts.push_back(iovec{FRows.data() + r, size_t(row)});
    int64_t bytes = 0;
    for (const iovec& p : parts) bytes += int64_t(p.iov_len);
    if (!TransferAt(FHandle, Offset, parts.data(), int32_t(parts.size()), true)) return false;
    Offset += bytes;
    left -= n;
    parts.clear();
  } while (left > 0);
  return true;
}

bool TTempFile::ReadAt(int64_t Offset, iovec* Parts, int32_t Count) {
  if (FHandle < 0 || Offset < 0) {
    errno = EBADF;
    return false;
  }
  if (TempFailureInjected(tfRead)) {
    errno = EIO;
    return false;
  }
  return TransferAt(FHandle, Offset, Parts, Count, false);
}

int64_t TTempFile::GetSize() const {
  struct stat st;
  if (FHandle < 0 || ::fstat(FHandle, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool TTempFile::Unlink() {
  if (FHandle < 0 || FUnlinked) return FUnlinked;
  FUnlinked = ::unlink(FFileName.c_str()) == 0;
  return FUnlinked;
}

void TTempFile::Close() {
  if (FHandle >= 0) {
    ::close(FHandle);
    FHandle = -1;
  }
  // A name removed already may be another file's by now.
  if (!FFileName.empty() && !FUnlinked) ::unlink(FFileName.c_str());
  FFileName.clear();
  FUnlinked = false;
}

}  // namespace kv
