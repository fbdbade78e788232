/*
 * Implements the rtl's streams. TStream builds sizing, exact-count transfers and copying on the
 * three virtual calls Read, Write and Seek. TCustomMemoryStream reads and seeks over a block it is
 * handed, and TMemoryStream owns that block, growing it with realloc in 8 KiB steps and
 * zero-filling gaps. THandleStream moves bytes through a descriptor, retrying interrupted and
 * partial calls. TFileStream gets its descriptor from a name and an fm mode, and closes it when
 * destroyed.
 */
#include "platform/rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/atomic_file_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/sys_error.h"

namespace kv {

// Size moves to the end and back again. For a THandleStream that cannot seek (a pipe), Seek gives
// -1, and so does Size.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

void TStream::SetSize(int64_t) { throw EStreamError("Die Größe des Datenstroms kann nicht geändert werden"); }

void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EReadError("Unerwartetes Dateiende");
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EWriteError("Schreibfehler im Datenstrom");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // A Count of 0 rewinds Source and copies all of it, whatever its position was.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  const int64_t total = Count;
  // The buffer holds at most 1 MiB: 3 MiB go in three rounds, and 10 bytes go in one round through
  // a 10-byte buffer. A short read raises EReadError through ReadBuffer.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Count, 1), 1 << 20)));
  while (Count > 0) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, static_cast<int64_t>(buf.size())));
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return total;
}

// ---- memory streams ----

void TCustomMemoryStream::SetPointer(void* Ptr, int64_t Size) {
  FMemory = static_cast<uint8_t*>(Ptr);
  FSize = Size;
}

int32_t TCustomMemoryStream::Read(void* Buffer, int32_t Count) {
  // Seek accepts any position, so a position before 0 or past the end reads nothing here.
  if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min<int64_t>(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return static_cast<int32_t>(n);
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // From the beginning, any offset is taken as it is, even a negative one.
  int64_t pos = Offset;
  // An offset from a file can be anything; a position past the 64-bit range is refused.
  if ((Origin == soCurrent && __builtin_add_overflow(FPosition, Offset, &pos)) ||
      (Origin == soEnd && __builtin_add_overflow(FSize, Offset, &pos)))
    throw EStreamError("Ungültige Position im Datenstrom");
  FPosition = pos;
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream& Dest) {
  if (FSize > 0) {
    int64_t done = 0;
    while (done < FSize) {
      // WriteBuffer takes an int32 count, so the block goes in pieces of at most 1 GiB: 3.5 GiB is
      // written as 1+1+1+0.5.
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(FSize - done, 1 << 30));
      Dest.WriteBuffer(FMemory + done, n);
      done += n;
    }
  }
}

// Through the atomic writer: an old file stays whole until the new one is.
void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
  SaveFileAtomically(FileName, std::string_view(reinterpret_cast<const char*>(FMemory), size_t(FSize)));
}

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  if (NewCapacity == FCapacity) return;
  if (NewCapacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
    FCapacity = 0;
    return;
  }
  // When realloc fails it leaves the old block in place, so the stream is unchanged when
  // EOutOfMemory is raised.
  void* p = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
  if (!p) throw EOutOfMemory();
  FMemory = static_cast<uint8_t*>(p);
  FCapacity = NewCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  // The cap leaves room for rounding up to 8 KiB: 10000 bytes get a capacity of 16384. Shrinking
  // keeps the capacity, added bytes are zeroed, and the position is pulled back to the new end.
  if (NewSize < 0 || NewSize > INT64_MAX - 0x1FFF) throw EStreamError("Ungültige Größe des Datenstroms");
  const int64_t old = FSize;
  if (NewSize > FCapacity) SetCapacity((NewSize + 0x1FFF) & ~int64_t(0x1FFF));
  FSize = NewSize;
  if (NewSize > old) std::memset(FMemory + old, 0, static_cast<size_t>(NewSize - old));
  if (FPosition > NewSize) FPosition = NewSize;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  // Negative positions, and positions so close to INT64_MAX that the rounded end would overflow,
  // write nothing.
  if (Count <= 0 || FPosition < 0 || FPosition > INT64_MAX - 0x2000 - Count) return 0;
  const int64_t end = FPosition + Count;
  // Capacity grows to the larger of the end rounded up to 8 KiB and a quarter more than now. At
  // capacity 65536, a write ending at 65537 grows it to 81920, not 73728.
  if (end > FCapacity) SetCapacity(std::max<int64_t>((end + 0x1FFF) & ~int64_t(0x1FFF), FCapacity + FCapacity / 4));
  // After a Seek past the end, the gap between the old size and the position reads as zeros.
  if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
  std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  if (end > FSize) FSize = end;
  return Count;
}

void TMemoryStream::Clear() {
  // Clear frees the block, so Memory() is null afterwards.
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Source.SetPosition(0);
  const int64_t n = Source.Size();
  // SetSize zeroes the new bytes before they are overwritten. A source shorter than its Size
  // raises EReadError and leaves this stream at the new size.
  SetSize(n);
  int64_t done = 0;
  while (done < n) {
    const int32_t part = static_cast<int32_t>(std::min<int64_t>(n - done, 1 << 30));
    Source.ReadBuffer(FMemory + done, part);
    done += part;
  }
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  // fmShareDenyWrite locks nothing. A read-only open takes only a regular file, so a pipe or
  // device under the name fails.
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

// ---- file streams ----

int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  int32_t done = 0;
  while (done < Count) {
    const ssize_t n = ::read(FHandle, static_cast<uint8_t*>(Buffer) + done, static_cast<size_t>(Count - done));
    // Read retries EINTR and loops over partial reads. A return of 0 at the end, or an error,
    // stops it with the bytes read so far, which the caller cannot tell from the end.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  int32_t done = 0;
  while (done < Count) {
    const ssize_t n = ::write(FHandle, static_cast<const uint8_t*>(Buffer) + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // disk full or I/O error: the caller sees the short count
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
  const off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
  // Seek gives -1 on any failure, such as a descriptor that cannot seek.
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void THandleStream::SetSize(int64_t NewSize) {
  const int64_t pos = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) throw EStreamError("Die Größe des Datenstroms kann nicht geändert werden");
  // A position past the new end is moved back to it; when the file grows, the system fills the new
  // part with zeros.
  if (pos > NewSize) Seek(NewSize, soBeginning);
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : THandleStream(-1), FFileName(FileName) {
  // fmCreate is 0xFF00, so any mode with the whole high byte set creates the file: fmCreate |
  // fmOpenWrite still creates, truncates and opens read-write.
  if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
    // This is a plain open: creating follows links and takes any kind of file under the name,
    // unlike the open below. The umask narrows 0666.
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0)
      throw EFCreateError("Datei \"" + FileName + "\" kann nicht angelegt werden. " + SysErrorMessage(errno));
  } else {
    // Only the low two bits choose the access: 1 is write, 2 is read-write, 0 and 3 are read. The
    // share bits are ignored.
    const int acc = (Mode & 3) == fmOpenWrite ? O_WRONLY : ((Mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY);
    // Reads take files only; writes may also go to a device (/dev/full, /dev/null).
    FHandle = OpenRegularFile(FileName, acc, nullptr, acc != O_RDONLY);
    // A failed open or create throws while FHandle is below 0, so no descriptor is left open.
    if (FHandle < 0)
      throw EFOpenError("Datei \"" + FileName + "\" kann nicht geöffnet werden. " + SysErrorMessage(errno));
    // A file with further hard links may hold a copy that a killed save left
    // half done: it is finished before anything is read.
    struct stat st {};
    if (acc == O_RDONLY && ::fstat(FHandle, &st) == 0 && st.st_nlink > 1) FinishInterruptedCopiesBeside(FileName);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}


}  // namespace kv
