// Temporary files of the imaging code: made in the temporary folder under a
// prefix, readable and writable by this user only, sized with their blocks
// reserved (or as holes, for files written through WriteAt), and deleted
// when their owner frees them.
#pragma once
#include <sys/uio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// The temporary folder with a trailing '/': the override when one is set,
// else $TMPDIR, else /tmp.
std::string GetTempPath();
// Replaces the temporary folder (tests point it elsewhere); empty restores the default.
void SetTempPathOverride(const std::string& Path);

// Creates an empty file with a unique name "<Path>/<Prefix>XXXXXX" and returns
// its full name; empty when it cannot be made.
std::string GetTempFileName(const std::string& Path, const std::string& Prefix);

// Steps of temporary-file work that a test can make fail the way the system
// would (a full disk, an exhausted address space), one at a time.
enum TTempFailure : uint8_t { tfNone, tfCreateFile, tfReserveSpace, tfCreateMapping, tfMapView, tfWrite, tfRead };
void InjectTempFailure(TTempFailure Step);
// True (once) when Step is the injected failure; the platform layer's own check.
bool TempFailureInjected(TTempFailure Step);

// Length bytes of another open file, from Offset on. With RowBytes set they
// are rows of that many bytes, written in the opposite order (last row
// first), as rows stored top-down become a bottom-up bitmap's.
struct TFileRange {
  int Fd = -1;
  int64_t Offset = 0;
  int64_t Length = 0;
  int64_t RowBytes = 0;
};

// Reads the bytes of Source into Out (Source.Length bytes) in the order a
// write of Source puts them (rows last first when RowBytes is set). Short
// reads and interruptions are carried on; false (errno set) when the system
// fails or the file ends first.
bool ReadFileRange(const TFileRange& Source, uint8_t* Out);

// One open temporary file, owned: closing it deletes it.
class TTempFile {
 public:
  TTempFile() = default;
  ~TTempFile() { Close(); }
  TTempFile(TTempFile&& Other) noexcept;
  TTempFile& operator=(TTempFile&& Other) noexcept;
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  // Creates and opens a new unique file in Folder (GetTempPath() when empty);
  // false when the folder, the name or the file cannot be had (nothing is left behind).
  bool Create(const std::string& Folder, const std::string& Prefix);
  // Creates and opens a nameless file in memory instead, for a store that
  // must go on where the temporary folder cannot be used (not there, not
  // writable); FileName is then Prefix in angle brackets. False when the
  // system has none to give.
  bool CreateInMemory(const std::string& Prefix);
  // Sets the end of the file at Size. Growing reserves the blocks on disk, so
  // a full disk fails here and never later on a write through a mapping.
  // Without ReserveBlocks the new part is a hole that costs nothing: for a
  // file written through WriteAt, which reports a full disk itself (writes
  // into reserved, unwritten blocks can cost several times as much).
  bool SetSize(int64_t Size, bool ReserveBlocks = true);
  // Reserves the blocks of Length bytes from Offset on disk (growing the file
  // when the range ends past it), so that writes there through a mapping
  // cannot meet a full disk; false, with the file's size as it was, when the
  // disk cannot hold them.
  bool Reserve(int64_t Offset, int64_t Length);
  // Size of the file as the system reports it; -1 on failure.
  int64_t GetSize() const;
  // Writes the Count buffers of Parts one after the other from Offset on;
  // reads them the same way. Short transfers and interruptions are carried
  // on; false (errno set) when the system fails, and for a read that meets
  // the end of the file. Parts may be changed on the way.
  bool WriteAt(int64_t Offset, iovec* Parts, int32_t Count);
  bool ReadAt(int64_t Offset, iovec* Parts, int32_t Count);
  // As WriteAt, with the bytes of Source after the Count buffers of Head.
  // They pass through a buffer of this file's a block at a time (rows in the
  // opposite order turned over by the write itself); false as WriteAt, and
  // when Source cannot be read.
  bool WriteAt(int64_t Offset, iovec* Head, int32_t Count, const TFileRange& Source);
  // Removes the file's name now; the open file lives on, unseen, until
  // closed, and nothing is left behind however the program ends. FileName
  // keeps the name it had, for messages.
  bool Unlink();
  // Closes and deletes the file.
  void Close();

  bool IsOpen() const { return FHandle >= 0; }
  // File descriptor; -1 when none.
  int Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }

 private:
  // WriteAt with Source, a block of its rows at a time through FRows.
  bool WriteThroughBlock(int64_t Offset, iovec* Head, int32_t Count, const TFileRange& Source);
  int FHandle = -1;
  std::string FFileName;
  bool FUnlinked = false;
  std::vector<uint8_t> FRows;  // kept from write to write: a film's frames come one after the other
};

}  // namespace kv
