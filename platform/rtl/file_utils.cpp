/*
 * Splits and rebuilds '/'-delimited file names as plain text, wraps POSIX calls for existence
 * tests, folder creation, deletion, renames that refuse to overwrite, times and sizes, and matches
 * names against wildcard masks. Of the name helpers, only ExpandFileName touches the system, to
 * ask for the current folder. FindFirst reads a whole folder at once, filters it by MatchesMask
 * and the attribute exclusions, sorts it and keeps it in a shared TSearchState. FindNext walks
 * that state through the record's FindHandle until FindClose drops it. Renames go RenameFile, then
 * RenameNoReplace, then RenameByLink when the kernel refuses the flag as unsupported.
 */
#include "platform/rtl/file_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/atomic_file_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_error.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/utf8.h"

namespace kv {

// ---- names ----

namespace {
// Index of the dot that starts the extension, or npos.
size_t ExtDot(std::string_view FileName) {
  const size_t dot = FileName.rfind('.');
  const size_t slash = FileName.rfind(PathDelim);
  // A dot before the last delimiter belongs to a folder: for "a.b/c" the dot is at 1 and the slash
  // at 3, so there is no extension, while "/x/.profile" yields ".profile".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string_view::npos;
  return dot;
}
}  // namespace

std::string ExtractFileExt(std::string_view FileName) {
  const size_t dot = ExtDot(FileName);
  return dot == std::string_view::npos ? std::string() : std::string(FileName.substr(dot));
}

std::string ExtractFileName(std::string_view FileName) {
  const size_t slash = FileName.rfind(PathDelim);
  // Everything after the last delimiter, so a name ending in '/' gives "".
  return std::string(slash == std::string_view::npos ? FileName : FileName.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view FileName) {
  const size_t slash = FileName.rfind(PathDelim);
  // "/a/b.txt" gives "/a/", and a bare name gives "".
  return slash == std::string_view::npos ? std::string() : std::string(FileName.substr(0, slash + 1));
}

std::string ExtractFileDir(std::string_view FileName) {
  const size_t slash = FileName.rfind(PathDelim);
  if (slash == std::string_view::npos) return std::string();
  // Keep a delimiter that is the root or follows another one.
  size_t n = slash + 1;
  // "/a/b" cuts at the slash and gives "/a"; "/b" keeps the root and gives "/"; "a//b" keeps the
  // delimiter after another one and gives "a//".
  if (slash > 0 && FileName[slash - 1] != PathDelim) n = slash;
  return std::string(FileName.substr(0, n));
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
  const size_t dot = ExtDot(FileName);
  // Extension is appended as given, so the caller supplies its dot: "a.txt" with ".bak" gives
  // "a.bak".
  std::string r(dot == std::string_view::npos ? FileName : FileName.substr(0, dot));
  r += Extension;
  return r;
}

std::string IncludeTrailingPathDelimiter(std::string_view S) {
  std::string r(S);
  // An empty string becomes "/".
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view S) {
  std::string r(S);
  // Only one delimiter is removed: "/a//" becomes "/a/", and "/" becomes "".
  if (!r.empty() && r.back() == PathDelim) r.pop_back();
  return r;
}

std::string ExpandFileName(std::string_view FileName) {
  if (FileName.empty()) return std::string();
  // If GetCurrentDir fails and returns "", the relative name still gets a leading "/".
  std::string full = FileName.front() == PathDelim ? std::string(FileName)
                                                    : IncludeTrailingPathDelimiter(GetCurrentDir()) + std::string(FileName);
  std::vector<std::string> parts;
  size_t i = 0;
  // Running up to i == size also reads the last, possibly empty, segment. Empty and "." segments
  // are dropped, and ".." removes the previous one but never climbs above the root: "/a/./b/../c"
  // gives "/a/c".
  while (i <= full.size()) {
    size_t j = full.find(PathDelim, i);
    if (j == std::string::npos) j = full.size();
    const std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string r;
  for (const std::string& p : parts) r += PathDelim + p;
  // When every segment is gone, as for "/..", the root is left.
  if (r.empty()) r = "/";
  // A trailing delimiter names a folder; keep it.
  if (full.back() == PathDelim && r != "/") r += PathDelim;
  return r;
}

// ---- the file system ----

namespace {
// An empty name is refused before stat; links are followed, so a link to a folder counts as a
// folder.
bool StatOf(const std::string& Name, struct stat& St) { return !Name.empty() && ::stat(Name.c_str(), &St) == 0; }

TDateTime MTimeOf(const struct stat& St) { return UnixToDateTimeLocal(St.st_mtim.tv_sec, static_cast<int32_t>(St.st_mtim.tv_nsec)); }
}  // namespace

bool FileExists(const std::string& FileName) {
  struct stat st {};
  // Anything that is not a folder counts, devices and sockets included.
  return StatOf(FileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Directory) {
  struct stat st {};
  return StatOf(Directory, st) && S_ISDIR(st.st_mode);
}

std::string NearestExistingFolder(const std::string& Directory) {
  std::string folder = Directory;
  while (folder.size() > 1 && folder.back() == PathDelim) folder.pop_back();
  // Trailing delimiters are stripped first, except a lone "/", so each ExtractFileDir climbs one
  // level: "/media/x/y/" tries "/media/x/y", then "/media/x", then "/media". A name without a
  // delimiter gets "" and the loop ends there.
  while (!folder.empty() && !DirectoryExists(folder)) {
    const std::string parent = ExtractFileDir(folder);
    // ExtractFileDir("/") is "/" itself, so a missing root ends the climb instead of looping.
    if (parent == folder) return std::string();
    folder = parent;
  }
  return folder;
}

bool IsSymbolicLink(const std::string& FileName) {
  struct stat st {};
  // lstat, unlike StatOf, looks at the link itself.
  return !FileName.empty() && ::lstat(FileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool OwnFolder(const std::string& Directory) {
  struct stat st {};
  // The owner is compared with the effective user id, and only the other-write bit is tested, so a
  // group-writable folder still passes.
  return StatOf(Directory, st) && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IWOTH) == 0;
}

// The mode 0777 is reduced by the umask; mkdir fails when Dir already exists or its parent is
// missing.
bool CreateDir(const std::string& Dir) { return !Dir.empty() && ::mkdir(Dir.c_str(), 0777) == 0; }
bool RemoveDir(const std::string& Dir) { return !Dir.empty() && ::rmdir(Dir.c_str()) == 0; }

bool ForceDirectories(const std::string& Dir) {
  // Only an empty name raises; every other failure is a false result.
  if (Dir.empty()) throw EInOutError("Der Ordner kann nicht angelegt werden");
  const std::string d = ExcludeTrailingPathDelimiter(ExpandFileName(Dir));
  // The name is made absolute and its dots resolved before any recursion; "/" becomes "" once its
  // delimiter is dropped, and that counts as done.
  if (d.empty() || DirectoryExists(d)) return true;
  const std::string parent = ExtractFileDir(d);
  // Parents are created first, from the top down; parent == d stops the recursion at the root.
  if (parent != d && !parent.empty() && !ForceDirectories(parent)) return false;
  return CreateDir(d) || DirectoryExists(d);  // another process may have made it meanwhile
}

bool DeleteFile(const std::string& FileName) {
  struct stat st {};
  // lstat makes a link get unlinked itself rather than its target; folders are refused because
  // unlink cannot remove them.
  if (FileName.empty() || ::lstat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(FileName.c_str()) == 0;
}

bool RenameFile(const std::string& OldName, const std::string& NewName) {
  // Empty names are refused here, since RenameNoReplace does not check them.
  if (OldName.empty() || NewName.empty()) return false;
  return RenameNoReplace(OldName, NewName);
}

bool RenameNoReplace(const std::string& OldName, const std::string& NewName) {
  if (::renameat2(AT_FDCWD, OldName.c_str(), AT_FDCWD, NewName.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only EINVAL and ENOSYS, meaning the flag or the call is unsupported, lead to the fallback; any
  // other errno is the answer and stays for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  return RenameByLink(OldName, NewName);
}

bool RenameByLink(const std::string& OldName, const std::string& NewName) {
  struct stat st {};
  // lstat, so a symbolic link is moved as a link.
  if (::lstat(OldName.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    // link fails with EEXIST when NewName exists, which gives the no-replace rule without a
    // separate test.
    if (::link(OldName.c_str(), NewName.c_str()) == 0) {
      if (::unlink(OldName.c_str()) == 0) return true;
      // errno is saved across the cleanup unlink so the caller sees why the old name could not be
      // removed.
      const int err = errno;
      ::unlink(NewName.c_str());  // the old name stays: take the new one back
      errno = err;
      return false;
    }
    // These errors concern the names themselves. Other link errors, such as EPERM where the file
    // system has no hard links, go on to the claim below.
    if (errno == EEXIST || errno == ENOENT || errno == EXDEV || errno == ENAMETOOLONG) return false;
  }
  // No hard links here (or a folder): claim the name, then rename over the claim only.
  const bool dir = S_ISDIR(st.st_mode);
  if (dir) {
    if (::mkdir(NewName.c_str(), 0700) != 0) return false;
  } else {
    // O_EXCL, like mkdir above, fails if NewName exists, so the claim is the existence test, and
    // the rename replaces only this empty placeholder.
    const int fd = ::open(NewName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
  }
  if (::rename(OldName.c_str(), NewName.c_str()) == 0) return true;
  const int err = errno;
  // On failure the placeholder is removed and the rename's errno restored.
  if (dir) ::rmdir(NewName.c_str());
  else ::unlink(NewName.c_str());
  errno = err;
  return false;
}

std::string GetCurrentDir() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // The buffer starts at 4096 bytes and doubles on ERANGE, with 2 MiB as the last try; any other
    // error gives "".
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

// This changes the folder of the whole process, which every relative name here depends on.
bool SetCurrentDir(const std::string& Dir) { return !Dir.empty() && ::chdir(Dir.c_str()) == 0; }

// Through the one writer of a user's files, with its refusal of what is no
// plain file and its care for hard links.
void SaveFileAtomically(const std::string& FileName, std::string_view Data, unsigned NewFileMode) {
  TAtomicFileStream file(FileName, NewFileMode);
  for (size_t done = 0; done < Data.size();) {
    // Write takes an int32_t count, so Data goes in parts of at most 1 GiB: 3 GiB of data takes
    // three calls.
    const int32_t part = int32_t(std::min<size_t>(Data.size() - done, size_t(1) << 30));
    if (file.Write(Data.data() + done, part) != part) break;  // Commit raises the reason
    done += size_t(part);
  }
  // Every path out of the loop reaches Commit, so a short write is reported there rather than
  // here.
  file.Commit();
}

TDateTime FileAge(const std::string& FileName) {
  struct stat st {};
  // -1 as a TDateTime marks failure.
  return StatOf(FileName, st) ? MTimeOf(st) : -1;
}

int64_t FileChangedNs(const std::string& FileName) {
  struct stat st {};
  // Seconds times 1e9 plus nanoseconds, with no time-zone conversion: 5 s and 250 ns give
  // 5000000250.
  return StatOf(FileName, st) ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1;
}

TDateTime FileGetDate(int Handle) {
  struct stat st {};
  // fstat on an open descriptor; -1 for a bad handle.
  return ::fstat(Handle, &st) == 0 ? MTimeOf(st) : -1;
}

int64_t FileSizeOf(const std::string& FileName) {
  struct stat st {};
  // For a folder this is the size stat reports for the entry, not its contents.
  return StatOf(FileName, st) ? static_cast<int64_t>(st.st_size) : -1;
}

// ---- masks ----

namespace {
std::u32string FoldedCodePoints(std::string_view S) {
  std::u32string r;
  // Each code point is lowercased, so name and mask compare without case; utf8::Next must advance
  // i, since the loop does not.
  for (size_t i = 0; i < S.size();) r += utf8::ToLower(utf8::Next(S, i));
  return r;
}

[[noreturn]] void InvalidMask(std::string_view Mask) {
  throw EConvertError("'" + std::string(Mask) + "' is an invalid mask");
}

// Matches a "[...]" set at M[mi] against C; mi moves past the set.
bool MatchSet(const std::u32string& M, size_t& mi, char32_t C, std::string_view Original) {
  // mi points at '['; i starts after it.
  size_t i = mi + 1;
  bool negate = false;
  if (i < M.size() && M[i] == U'!') {
    negate = true;
    ++i;
  }
  bool hit = false;
  bool any = false;
  while (i < M.size() && M[i] != U']') {
    const char32_t lo = M[i];
    char32_t hi = lo;
    // A '-' forms a range only with a bound that is not ']': in "[a-]" the '-' is a plain member.
    if (i + 2 < M.size() && M[i + 1] == U'-' && M[i + 2] != U']') {
      hi = M[i + 2];
      i += 3;
    } else {
      ++i;
    }
    // A reversed range such as "[z-a]" raises.
    if (hi < lo) InvalidMask(Original);
    if (C >= lo && C <= hi) hit = true;
    any = true;
  }
  // An unclosed set, and an empty one such as "[]" or "[!]", raises; ']' can never be a member.
  if (i >= M.size() || !any) InvalidMask(Original);
  mi = i + 1;
  // "[!a-c]" against 'b' finds a hit and, negated, reports no match.
  return hit != negate;
}

bool MatchFrom(const std::u32string& N, size_t ni, const std::u32string& M, size_t mi, std::string_view Original) {
  // Iterative with one back-track point for the last '*', so long names stay linear-ish.
  size_t starM = std::u32string::npos, starN = 0;
  while (ni < N.size()) {
    // A '*' records where matching resumes in the mask and in the name, then first tries matching
    // zero characters.
    if (mi < M.size() && M[mi] == U'*') {
      starM = ++mi;
      starN = ni;
      continue;
    }
    if (mi < M.size()) {
      size_t next = mi;
      bool ok;
      if (M[mi] == U'[') {
        // The set is parsed again at each attempt, so a malformed set raises only when the matcher
        // reaches it with a name character left.
        ok = MatchSet(M, next, N[ni], Original);
      } else {
        ok = M[mi] == U'?' || M[mi] == N[ni];
        next = mi + 1;
      }
      if (ok) {
        mi = next;
        ++ni;
        continue;
      }
    }
    // Without an earlier '*' a mismatch is final. Otherwise the star takes one more name character
    // and matching restarts after it: mask "*b" against "abb" fails at 'a', retries from 1, uses
    // up the mask with a 'b' left, retries from 2 and ends together.
    if (starM == std::u32string::npos) return false;
    mi = starM;
    ni = ++starN;
  }
  while (mi < M.size() && M[mi] == U'*') ++mi;
  // Trailing stars match the empty rest; anything else left in the mask means no match.
  return mi == M.size();
}
}  // namespace

bool MatchesMask(std::string_view FileName, std::string_view Mask) {
  // The unfolded Mask is passed only for the error text.
  return MatchFrom(FoldedCodePoints(FileName), 0, FoldedCodePoints(Mask), 0, Mask);
}

// ---- directory search ----

struct TSearchState {
  // The folder part of the search path, with its trailing delimiter, or empty for the current
  // folder.
  std::string Dir;
  std::vector<TSearchRec> Entries;
  // Index of the entry that the next delivery hands out.
  size_t Next = 0;
};

namespace {
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoMoreFiles = 18;

int Deliver(TSearchRec& F) {
  TSearchState& st = *F.FindHandle;
  // Past the end the record is left unchanged.
  if (st.Next >= st.Entries.size()) return kNoMoreFiles;
  // Copying an entry over F also replaces FindHandle and ExcludeAttr, so both are saved and put
  // back; keep also holds the state alive while F.FindHandle is overwritten, since st refers into
  // it.
  std::shared_ptr<TSearchState> keep = F.FindHandle;
  const int exclude = F.ExcludeAttr;
  F = st.Entries[st.Next++];
  F.FindHandle = std::move(keep);
  F.ExcludeAttr = exclude;
  return 0;
}
}  // namespace

int FindFirst(const std::string& Path, int Attr, TSearchRec& F) {
  // Any earlier search held by F is released first.
  FindClose(F);
  std::string dir = ExtractFilePath(Path);
  std::string mask = ExtractFileName(Path);
  // "*.*" maps to "*", so names without a dot match too.
  if (mask == "*.*") mask = "*";
  const std::string openDir = dir.empty() ? std::string(".") : dir;
  DIR* d = ::opendir(openDir.c_str());
  if (!d) return kPathNotFound;
  auto state = std::make_shared<TSearchState>();
  state->Dir = dir;
  // Each of these four bits not asked for in Attr excludes entries that carry it, and read-only or
  // archive never exclude: Attr faDirectory (0x10) gives 0x0E, dropping hidden and system entries
  // but keeping folders.
  F.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  try {
    // MatchesMask can raise on a malformed mask, hence the try that closes the folder before
    // passing the exception on.
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (!MatchesMask(name, mask)) continue;
      struct stat st {};
      // stat follows links first; a dangling link fails that and is described by lstat instead, so
      // it is listed as a system entry.
      if (::fstatat(dirfd(d), e->d_name, &st, 0) != 0 && ::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        continue;  // vanished meanwhile
      TSearchRec r;
      r.Name = name;
      r.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
      r.Time = MTimeOf(st);
      if (S_ISDIR(st.st_mode)) r.Attr |= faDirectory;
      else if (S_ISREG(st.st_mode)) r.Attr |= faArchive;
      else r.Attr |= faSysFile;
      // "." and ".." are not marked hidden, so they come whenever folders are asked for and the
      // mask matches them.
      if (name[0] == '.' && name != "." && name != "..") r.Attr |= faHidden;
      // Read-only means the owner's write bit is clear, whoever is asking.
      if ((st.st_mode & S_IWUSR) == 0) r.Attr |= faReadOnly;
      if ((r.Attr & F.ExcludeAttr) != 0) continue;
      state->Entries.push_back(std::move(r));
    }
  } catch (...) {
    ::closedir(d);
    throw;
  }
  ::closedir(d);
  // Names sort by their UTF-8 bytes, so case counts in the order.
  std::sort(state->Entries.begin(), state->Entries.end(),
            [](const TSearchRec& a, const TSearchRec& b) { return a.Name < b.Name; });
  // F keeps no handle here, so FindNext then returns 18.
  if (state->Entries.empty()) return kFileNotFound;
  F.FindHandle = std::move(state);
  return Deliver(F);
}

int FindNext(TSearchRec& F) {
  if (!F.FindHandle) return kNoMoreFiles;
  return Deliver(F);
}

void FindClose(TSearchRec& F) { F.FindHandle.reset(); }

bool WriteAll(int Fd, const void* Data, size_t Length) {
  const char* p = static_cast<const char*>(Data);
  while (Length > 0) {
    const ssize_t n = ::write(Fd, p, Length);
    // An interrupted call is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    p += n;
    Length -= size_t(n);
  }
  return true;
}

}  // namespace kv
