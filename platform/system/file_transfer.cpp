#include "platform/system/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/rtl/file_utils.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/sys_error.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& P) {
  struct stat st {};
  return ::lstat(P.c_str(), &st) == 0;
}

std::string NameOf(const std::string& P) { return fs::path(P).filename().string(); }

std::string TakenText(const std::string& Target) {
  return "Es gibt bereits eine Datei namens \"" + NameOf(Target) + "\".";
}

std::string FailText(int Err, const std::string& Target) {
  return Err == EEXIST ? TakenText(Target) : "\"" + NameOf(Target) + "\": " + SysErrorMessage(Err);
}

// Removes what a failed copy or an undone transfer made (links are removed, never followed).
void RemoveMade(const std::string& Path) {
  std::error_code ec;
  fs::remove_all(Path, ec);
}

// A relative link read from Source's folder, as seen from Target's folder.
std::string ReaimedLink(const std::string& Source, const std::string& Target, const std::string& Text) {
  const fs::path from = fs::path(Source).parent_path(), to = fs::path(Target).parent_path();
  const fs::path aim = (from / Text).lexically_normal();
  const fs::path rel = aim.lexically_relative(to);
  return rel.empty() ? aim.string() : rel.string();
}

bool MoveLink(const std::string& Source, const std::string& Target, std::string& Error) {
  std::string text(4096, '\0');
  const ssize_t n = ::readlink(Source.c_str(), text.data(), text.size());
  if (n < 0 || size_t(n) >= text.size()) {
    Error = FailText(n < 0 ? errno : ENAMETOOLONG, Source);
    return false;
  }
  text.resize(size_t(n));
  if (::symlink(ReaimedLink(Source, Target, text).c_str(), Target.c_str()) != 0) {
    Error = FailText(errno, Target);
    return false;
  }
  if (::unlink(Source.c_str()) != 0) {
    Error = "\"" + Source + "\" kann nicht entfernt werden: " + SysErrorMessage(errno);
    ::unlink(Target.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> CommentFilesOf(const std::string& Picture) {
  std::vector<std::string> out;
  for (const char* ext : kCommentExtensions)
    if (Exists(Picture + ext)) out.push_back(Picture + ext);
  return out;
}

bool IsCommentOf(const std::string& Path, const std::string& Picture) {
  for (const char* ext : kCommentExtensions)
    if (Path == Picture + ext) return true;
  return false;
}

namespace {

// The first of a name and its comment names that exists; empty when all are free.
std::string TakenOfNameAndComments(const std::string& Target) {
  if (Exists(Target)) return Target;
  for (const char* ext : kCommentExtensions)
    if (Exists(Target + ext)) return Target + ext;
  return {};
}

}  // namespace

bool NameAndCommentsFree(const std::string& Target) { return TakenOfNameAndComments(Target).empty(); }

bool IsSameOrBeneath(const std::string& Path, const std::string& Folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(Path, ec).lexically_normal();
  const fs::path f = fs::weakly_canonical(Folder, ec).lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty() && std::next(fi) == f.end()) break;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

bool CopyFileExclusive(const std::string& Source, const std::string& Target, std::string& Error) {
  // Only a file's bytes are copied: a pipe or device under the name would hold the copy for ever.
  struct stat st {};
  const int in = OpenRegularFile(Source, O_RDONLY, &st);
  if (in < 0) {
    Error = FailText(errno, Source);
    return false;
  }
  const int out = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    Error = FailText(errno, Target);
    ::close(in);
    return false;
  }
  int err = 0;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    if (!WriteAll(out, buf, size_t(n))) {
      err = errno ? errno : EIO;
      break;
    }
  }
  if (!err && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (err) {
    ::unlink(Target.c_str());
    Error = FailText(err, Target);
    errno = err;
    return false;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, Target.c_str(), times, 0);
  return true;
}

bool CopyNoReplace(const std::string& Source, const std::string& Target, std::string& Error) {
  struct stat st {};
  if (::stat(Source.c_str(), &st) != 0) {
    Error = FailText(errno, Source);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) return CopyFileExclusive(Source, Target, Error);
  // The folder's name is claimed first, so nothing of another's is merged into.
  if (::mkdir(Target.c_str(), st.st_mode & 07777) != 0) {
    Error = FailText(errno, Target);
    return false;
  }
  std::error_code ec;
  fs::copy(Source, Target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    RemoveMade(Target);
    Error = FailText(ec.value(), Target);
    return false;
  }
  return true;
}

bool MoveNoReplace(const std::string& Source, const std::string& Target, std::string& Error) {
  struct stat st {};
  if (::lstat(Source.c_str(), &st) != 0) {
    Error = FailText(errno, Source);
    return false;
  }
  // A relative link that changes folder would lead nowhere after a plain rename.
  if (S_ISLNK(st.st_mode) && fs::path(Source).parent_path() != fs::path(Target).parent_path()) {
    std::string text(4096, '\0');
    const ssize_t n = ::readlink(Source.c_str(), text.data(), text.size());
    if (n > 0 && text[0] != '/') return MoveLink(Source, Target, Error);
  }
  if (RenameNoReplace(Source, Target)) return true;
  if (errno != EXDEV) {
    Error = FailText(errno, Target);
    return false;
  }
  // Another file system: the copy first, the source removed only when it is whole.
  if (S_ISLNK(st.st_mode)) {
    if (!MoveLink(Source, Target, Error)) return false;
    return true;
  }
  if (!CopyNoReplace(Source, Target, Error)) return false;
  std::error_code ec;
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(Source.c_str()) == 0) return true;
    Error = "\"" + Source + "\" kann nicht entfernt werden: " + SysErrorMessage(errno);
    RemoveMade(Target);  // the original stays, so its copy goes
    return false;
  }
  fs::remove_all(Source, ec);
  if (!ec) return true;
  // Part of the folder may be gone already: the whole copy stays, and the user is told.
  Error = "Der Ordner \"" + Source + "\" wurde nach \"" + Target + "\" kopiert, ließ sich aber nicht ganz entfernen: " +
          SysErrorMessage(ec.value());
  return false;
}

bool TransferAsOne(const TFilePair& Main, const std::vector<TFilePair>& Companions, bool Move, std::string& Error) {
  auto transfer = [Move, &Error](const TFilePair& P) {
    return Move ? MoveNoReplace(P.Source, P.Target, Error) : CopyNoReplace(P.Source, P.Target, Error);
  };
  auto undo = [Move](const TFilePair& P) {
    std::string ignored;
    if (!Move) RemoveMade(P.Target);
    else MoveNoReplace(P.Target, P.Source, ignored);
  };
  // Every name and companion is checked before anything goes, so that a taken
  // comment name or a comment that is no file (a pipe, a folder) does not
  // first move the picture and then move it back, or leave it half moved.
  for (const TFilePair& c : Companions) {
    if (Exists(c.Target)) {
      Error = TakenText(c.Target);
      return false;
    }
    struct stat st {};
    if (::stat(c.Source.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      Error = FailText(S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile, c.Source);
      return false;
    }
  }
  if (!transfer(Main)) return false;
  for (size_t i = 0; i < Companions.size(); ++i) {
    if (transfer(Companions[i])) continue;
    for (size_t k = i; k-- > 0;) undo(Companions[k]);
    undo(Main);
    return false;
  }
  return true;
}

bool TransferWithComments(const std::string& Source, const std::string& Target, bool Move, std::string& Error) {
  // Comments another picture left under the new name would be taken for this one's.
  const std::string taken = TakenOfNameAndComments(Target);
  if (!taken.empty()) {
    Error = TakenText(taken);
    return false;
  }
  std::vector<TFilePair> comments;
  for (const char* ext : kCommentExtensions)
    if (Exists(Source + ext)) comments.push_back({Source + ext, Target + ext});
  return TransferAsOne({Source, Target}, comments, Move, Error);
}

}  // namespace kv
