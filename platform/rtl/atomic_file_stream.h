// A new version of a file, written under a temporary name in the same folder
// and put in place by Commit, so that a failure at any point (a full disk, a
// writer that gives up, an interrupted process) leaves the old file as it was.
// Every write of a user's file goes through here (SaveFileAtomically for
// bytes at hand).
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"

namespace kv {

// A write past the process's file-size limit (ulimit -f) would end the
// process with SIGXFSZ, and every unsaved picture with it; ignored, the write
// fails with EFBIG and is reported like a full disk. The first atomic file
// calls this; the program calls it at start.
void IgnoreFileSizeSignal();

// Removes from Folder what writes through TAtomicFileStream left when their
// process was killed in the middle: files named ".<name>.<pid>-<n>.tmp" that
// are plain files of this user's own, whose process no longer runs and that
// no process holds locked (a writer on another machine sharing the folder
// holds its lock). Nothing else is touched. Gives how many were removed.
int32_t RemoveLeftoverTempFiles(const std::string& Folder);

// The name of the file whose write made the temporary file or journal Name
// (".<name>.<pid>-<n>.tmp" or ".journal"), a write under way or one that was
// cut short; empty for any other name.
std::string AtomicWriteTarget(std::string_view Name);

// Finishes in Folder the copies into files with further hard links that were
// cut short (their process killed, the machine down): each such save left the
// whole new content in a journal ".<name>.<pid>-<n>.journal" beside the file,
// which is copied into the file it names, synced, and then removed. Only
// journals of this user's own whose writer holds no lock any more count, and
// only into the very file they were made for (the same name and file number)
// while it may be written. A journal that cannot be finished now stays. Gives
// how many were finished.
int32_t FinishInterruptedCopies(const std::string& Folder);
// The same once a run for each folder (any write into it does it too).
void FinishInterruptedCopiesOnce(const std::string& Folder);
// The same for the folder FileName's links lead to, before a file with
// further hard links is read: what is read is then whole.
void FinishInterruptedCopiesBeside(const std::string& FileName);

// For a process that must end at once (its display went away): removes the
// temporary file of every write not yet committed, so the old files stay as
// they were and nothing is left beside them, waits a while for commits under
// way on other threads, and holds every further write or commit back. The
// caller ends the process right after. Gives the names of the files whose
// writes were abandoned.
std::vector<std::string> AbandonUnfinishedWrites();
// How many writes the calling thread has started and not yet committed or
// discarded: it is in the middle of saving a file.
int32_t UnfinishedWritesOnThisThread();

class TAtomicFileStream : public THandleStream {
 public:
  // Creates the temporary file beside FileName (a symbolic link is followed,
  // so the link stays a link; not one that another user planted in a folder
  // others may write, see ResolveLinksForWrite); the first one of a run in a
  // folder clears the folder's leftovers (RemoveLeftoverTempFiles). Raises
  // EFCreateError when the folder takes no new file, for such a link, and for
  // a name that holds no plain file (a named pipe, a device, a folder): that
  // is never replaced or written to.
  explicit TAtomicFileStream(const std::string& FileName, unsigned NewFileMode = 0666);
  // Without Commit the temporary file is removed.
  ~TAtomicFileStream() override;

  // Remembers the error of the first write that fell short. Every few
  // megabytes the system is asked to start writing the file out, so that the
  // sync in Commit finds most of it on disk already.
  int32_t Write(const void* Buffer, int32_t Count) override;
  // Nothing reaches the file's name without Commit.
  bool DropsUnfinishedWrites() const override { return true; }

  // Syncs the data, gives an existing file's permissions to the new one and
  // renames it over the target. A target with further hard links is instead
  // overwritten in place with the whole new file, after room for it was
  // reserved, so that every name of it shows the new content: the synced new
  // file is the journal of that copy (see FinishInterruptedCopies), the copy
  // is made under the target's lock (two saves of it take turns, the last one
  // wins whole), and a request to end the process waits for the copy's end.
  // Raises EWriteError for a write that fell short before or a failing sync,
  // EFCreateError when the rename fails; the temporary file is gone either
  // way, except for a journal whose copy failed half-way: it stays for the
  // next look into the folder to finish.
  void Commit();
  // Removes the temporary file now; the old file stays.
  void Discard();

  const std::string& FileName() const { return FFileName; }
  const std::string& TempName() const { return FTempName; }
  // errno of the first short write, 0 when every write went through.
  int WriteErrno() const { return FWriteErrno; }

 private:
  void CopyIntoLinkedFile(const struct stat& Target);

  std::string FFileName;
  std::string FTarget;  // the file the name leads to, without links
  std::string FName;    // its name in FFolder
  int FFolder = -1;     // its folder, held open from the start to the rename
  std::string FTempName;
  std::string FMark;  // "<pid>-<word>", in the temporary file's name and the journal's
  bool FExisted = false;
  unsigned FMode = 0;
  int FWriteErrno = 0;
  int64_t FUnsynced = 0;  // bytes written since writing out was last started
};

}  // namespace kv
