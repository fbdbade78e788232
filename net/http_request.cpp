/*
 * Reads an HTTP request head line by line and maps its path to a file confined to the document
 * folder. It also gives the content type and the 404 page. The caller strips each line, passes the
 * first to ParseRequestLine and the rest to ParseHeaderLine until hlComplete. THttpDocRoot::Open
 * decodes the path with DecodeRequestPath and looks in FCache. It reuses an entry whose folders
 * are watched through inotify, or one that stat shows unchanged. Otherwise OpenFresh watches the
 * folders first and then opens the file beneath the root descriptor. Change notices read by
 * TakeChanges drop every cached entry.
 */
#include "net/http_request.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/sockets/socket_events.h"

namespace kv {

namespace {

// Only the prefix's length is compared, so "Content-Length: 5" matches "content-length:". An S
// shorter than the prefix gives false.
bool StartsNoCase(const std::string& S, const char* Prefix) {
  size_t i = 0;
  for (; Prefix[i]; ++i) {
    if (i >= S.size()) return false;
    char a = S[i], b = Prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Gives an empty string when realpath fails, for example on a missing file.
std::string RealPath(const std::string& P) {
  char buf[PATH_MAX];
  if (!::realpath(P.c_str(), buf)) return {};
  return buf;
}

}  // namespace

// Only one LF and one CR are removed: "a\r\n" becomes "a".
void StripLineEnd(std::string& Line) {
  if (!Line.empty() && Line.back() == '\n') Line.pop_back();
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
}

void THttpRequestHead::Clear() {
  for (std::string* f : {&Method, &Path, &Params, &Version, &ContentType, &Accept, &Referer, &AcceptLanguage,
                         &AcceptEncoding, &UserAgent, &Host, &Connection})
    f->clear();
  Headers.clear();
  ContentLength = 0;
  // This resets the byte count, so the header limits apply to each request afresh.
  HeaderBytes = 0;
}

THttpLineResult ParseRequestLine(const std::string& Line, THttpRequestHead& Head) {
  // Clearing first keeps the previous request's fields from leaking into this one.
  Head.Clear();
  const std::string_view line(Line);
  std::string_view words[3];
  size_t count = 0;
  size_t i = 0;
  while (i < line.size() && count < 3) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t j = i;
    // The third word is the rest of the line, trimmed.
    if (count == 2) j = line.size();
    else
      while (j < line.size() && line[j] != ' ') ++j;
    words[count++] = line.substr(i, j - i);
    i = j;
  }
  // A line of spaces only is refused. A line of one word leaves Path empty and Version "HTTP/1.0".
  if (count == 0) return hlBadRequest;
  auto upper = [](std::string& S) {
    for (char& c : S)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  };
  Head.Method.assign(words[0]);
  upper(Head.Method);
  const std::string_view target = words[1];
  // Only the first "?" splits: "/a?b?c" gives Path "/a" and Params "b?c".
  const size_t q = target.find('?');
  Head.Path.assign(target.substr(0, q));
  if (q != std::string_view::npos) Head.Params.assign(target.substr(q + 1));
  std::string_view version = words[2];
  while (!version.empty() && static_cast<unsigned char>(version.front()) <= ' ') version.remove_prefix(1);
  while (!version.empty() && static_cast<unsigned char>(version.back()) <= ' ') version.remove_suffix(1);
  if (version.empty()) version = "HTTP/1.0";
  Head.Version.assign(version);
  upper(Head.Version);
  return hlMore;
}

namespace {

// Everything of a header line but keeping it; hlMore when it is to be kept.
THttpLineResult ReadHeaderLine(const std::string& Line, THttpRequestHead& Head) {
  if (Line.empty()) return hlComplete;
  // The bytes are counted before the check, so the line that crosses the limit is refused. Once
  // 100 lines are kept, the next non-empty line gets hlTooMany.
  Head.HeaderBytes += static_cast<int32_t>(Line.size());
  if (static_cast<int32_t>(Head.Headers.size()) >= kHttpMaxHeaderLines || Head.HeaderBytes > kHttpMaxHeaderBytes)
    return hlTooMany;
  const size_t colon = Line.find(':');
  // A line without a colon is still kept and counted, but it sets no field.
  if (colon == std::string::npos) return hlMore;
  size_t v = colon + 1;
  while (v < Line.size() && Line[v] == ' ') ++v;
  const std::string_view value = std::string_view(Line).substr(v);
  // Names are matched without case, and a field takes the last such line.
  if (StartsNoCase(Line, "content-type:")) Head.ContentType = value;
  else if (StartsNoCase(Line, "content-length:")) {
    char* end = nullptr;
    const char* digits = Line.c_str() + v;
    // The number must fill the rest of the line, so "12 ", "12abc" and "-1" leave ContentLength as
    // it was.
    const long n = std::strtol(digits, &end, 10);
    if (end && end != digits && *end == '\0' && n >= 0 && n <= INT32_MAX) Head.ContentLength = int32_t(n);
  } else if (StartsNoCase(Line, "Accept:")) Head.Accept = value;
  else if (StartsNoCase(Line, "Referer:")) Head.Referer = value;
  else if (StartsNoCase(Line, "Accept-Language:")) Head.AcceptLanguage = value;
  else if (StartsNoCase(Line, "Accept-Encoding:")) Head.AcceptEncoding = value;
  else if (StartsNoCase(Line, "User-Agent:")) Head.UserAgent = value;
  else if (StartsNoCase(Line, "Host:")) Head.Host = value;
  else if (StartsNoCase(Line, "Connection:")) Head.Connection = value;
  return hlMore;
}

}  // namespace

THttpLineResult ParseHeaderLine(const std::string& Line, THttpRequestHead& Head) {
  const THttpLineResult r = ReadHeaderLine(Line, Head);
  // Only lines answered hlMore are kept, never the empty line or a refused one.
  if (r == hlMore) Head.Headers.push_back(Line);
  return r;
}

THttpLineResult ParseHeaderLine(std::string&& Line, THttpRequestHead& Head) {
  const THttpLineResult r = ReadHeaderLine(Line, Head);
  if (r == hlMore) Head.Headers.push_back(std::move(Line));
  return r;
}

bool DecodeRequestPath(const std::string& Path, std::vector<std::string>& Segments, bool& TrailingSlash) {
  Segments.clear();
  TrailingSlash = false;
  std::string decoded;
  decoded.reserve(Path.size());
  for (size_t i = 0; i < Path.size(); ++i) {
    char c = Path[i];
    if (c == '%') {
      // Two characters must follow "%": "%4" at the end is refused.
      if (i + 2 >= Path.size()) return false;
      const int hi = HexValue(Path[i + 1]), lo = HexValue(Path[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // The split runs after decoding, so "%2f" separates segments and "%2e%2e" becomes ".." and
      // is refused below.
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return false;
    decoded += c == '\\' ? '/' : c;
  }
  std::string seg;
  for (size_t i = 0; i <= decoded.size(); ++i) {
    if (i == decoded.size() || decoded[i] == '/') {
      // ".." is refused rather than resolved. Empty and "." segments are dropped: "/a//./b" gives
      // ["a","b"].
      if (seg == "..") return false;
      if (!seg.empty() && seg != ".") Segments.push_back(seg);
      seg.clear();
    } else {
      seg += decoded[i];
    }
  }
  // "/" gives no segments and a trailing slash. "/a/." gives ["a"] without one, so it names "a"
  // itself.
  TrailingSlash = decoded.empty() || decoded.back() == '/';
  return true;
}

void JoinDocument(std::string& Out, const std::string& DocDir, const std::string& Path, const std::string& DefaultDoc) {
  Out.assign(DocDir);
  // Nothing is decoded or looked up on disk: "/docs", "x/" and "index.html" give
  // "/docs/x/index.html".
  if (Path.empty() || Path[0] != '/') Out += '/';
  Out += Path;
  if (!Out.empty() && Out.back() == '/') Out += DefaultDoc;
}

std::string JoinDocument(const std::string& DocDir, const std::string& Path, const std::string& DefaultDoc) {
  std::string doc;
  JoinDocument(doc, DocDir, Path, DefaultDoc);
  return doc;
}

std::string MapDocument(const std::string& DocDir, const std::string& Path, const std::string& DefaultDoc) {
  std::vector<std::string> segs;
  bool folder = false;
  if (!DecodeRequestPath(Path, segs, folder)) return {};
  std::string doc = DocDir;
  while (doc.size() > 1 && doc.back() == '/') doc.pop_back();
  for (const std::string& s : segs) doc += "/" + s;
  if (folder) {
    // A DefaultDoc holding "/" is refused, so only a plain name is added.
    if (DefaultDoc.empty() || DefaultDoc.find('/') != std::string::npos) return {};
    doc += "/" + DefaultDoc;
  }
  // Followed to the end, the file must still lie below the document folder.
  const std::string root = RealPath(DocDir);
  const std::string real = RealPath(doc);
  if (root.empty() || real.empty()) return {};
  // The slash stops a sibling from passing: with the root "/docs", "/docs2/x" fails the
  // comparison. The result names the joined path, not the resolved one.
  const std::string prefix = root == "/" ? root : root + "/";
  if (real.compare(0, prefix.size(), prefix) != 0) return {};
  struct stat st{};
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return doc;
}

THttpFileHandle::~THttpFileHandle() {
  if (FFd >= 0) ::close(FFd);
}

namespace {

// Whatever may change what a name in a watched folder opens, or its bytes.
constexpr uint32_t kFolderChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// Folders watched at most; beyond, the watches start afresh.
constexpr size_t kWatchedFolders = 256;

}  // namespace

THttpDocRoot::THttpDocRoot(std::string DocDir) : FDocDir(std::move(DocDir)) {
  // The folder itself may be reached through links, as it always could.
  FRootFd = ::open(FDocDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Without a notify descriptor WatchFolders fails, so entries are checked by stat before each
  // reuse.
  if (FRootFd >= 0) FNotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

THttpDocRoot::~THttpDocRoot() {
  // The folder watches need no removal one by one, since closing the notify descriptor ends them
  // all.
  FCache.clear();
  if (FNotifyFd >= 0) {
    if (FLoopTells) SocketEventsForget(FNotifyFd);
    ::close(FNotifyFd);
  }
  if (FRootFd >= 0) ::close(FRootFd);
}

void THttpDocRoot::WatchFromMessageLoop() {
  // Calling this again, or without a notify descriptor, does nothing. If WatchReadable fails, Open
  // keeps reading the notices itself.
  if (FLoopTells || FNotifyFd < 0) return;
  FLoopTells = WatchReadable(FNotifyFd, [this] { TakeChanges(); });
}

void THttpDocRoot::TakeChanges() {
  if (FNotifyFd < 0) return;
  alignas(inotify_event) char buf[4096];
  bool changed = false;
  for (;;) {
    // The descriptor is non-blocking, so the loop ends once no notice waits.
    const ssize_t n = ::read(FNotifyFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event e;
      // Each record is its header plus len name bytes. The header is copied out so it can be read
      // at any offset.
      std::memcpy(&e, buf + at, sizeof e);
      at += static_cast<ssize_t>(sizeof e + e.len);
      // A watch ended (ours removed, or its folder gone, which came with a
      // notice of its own): a folder is watched afresh when a file in it is
      // opened; one folder may have had several names.
      const int wd = e.wd;
      // IN_IGNORED is no change in itself. Every other notice, a file watch's included, marks the
      // cache stale.
      if (e.mask & IN_IGNORED) std::erase_if(FFolders, [wd](const auto& F) { return F.second == wd; });
      else changed = true;
    }
  }
  if (changed) DropAll();
}

void THttpDocRoot::DropAll() {
  // Folder watches stay. Documents already handed out keep their handles through their own shared
  // pointers.
  for (auto& [rel, entry] : FCache)
    if (entry.FileWd >= 0) ::inotify_rm_watch(FNotifyFd, entry.FileWd);
  FCache.clear();
}

void THttpDocRoot::Drop(std::map<std::string, TEntry>::iterator It) {
  if (It->second.FileWd >= 0) ::inotify_rm_watch(FNotifyFd, It->second.FileWd);
  FCache.erase(It);
}

bool THttpDocRoot::WatchFolders(const std::string& Rel) {
  if (FNotifyFd < 0) return false;
  // Entries marked Watched rely on the folder watches, so the cache goes with them.
  if (FFolders.size() >= kWatchedFolders) {
    for (const auto& [folder, wd] : FFolders) ::inotify_rm_watch(FNotifyFd, wd);
    FFolders.clear();
    DropAll();  // they are known fresh no more
  }
  // Through the opened root, so that the folders watched are the ones the
  // file is opened beneath; a folder that is a link is not followed (and the
  // open refuses it anyway).
  const std::string root = "/proc/self/fd/" + std::to_string(FRootFd);
  size_t end = 0;
  for (;;) {
    // For "a/b/c.html" the folders "", "a" and "a/b" are watched in turn.
    const std::string folder = Rel.substr(0, end);
    if (!FFolders.contains(folder)) {
      const std::string path = folder.empty() ? root : root + "/" + folder;
      const int wd = ::inotify_add_watch(FNotifyFd, path.c_str(),
                                         kFolderChanges | IN_ONLYDIR | (folder.empty() ? 0 : IN_DONT_FOLLOW));
      // Watches added so far stay, and the entry is not marked Watched.
      if (wd < 0) return false;
      FFolders.emplace(folder, wd);
    }
    end = Rel.find('/', end + 1);
    if (end == std::string::npos) return true;
  }
}

bool THttpDocRoot::OpenFresh(const std::string& Rel, THttpOpenDocument& Doc, TEntry& Entry) {
  // Watched before the open: a change after it is told, one before it is
  // what the open sees.
  const bool watched = WatchFolders(Rel);
  // Non-blocking, so that a named pipe placed in the folder cannot stall the
  // server before it is refused as no regular file.
  const uint64_t flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  if (!FNoResolve) {
    open_how how{};
    how.flags = flags;
    // The open fails on any symbolic link, and it cannot leave the root through "..".
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long r;
    do {
      r = ::syscall(SYS_openat2, FRootFd, Rel.c_str(), &how, sizeof how);
      // Out of descriptors: the cache gives its own back before the request fails.
      if (r < 0 && (errno == EMFILE || errno == ENFILE) && !FCache.empty()) {
        DropAll();
        errno = EINTR;
      }
    } while (r < 0 && errno == EINTR);
    // ENOSYS is remembered, so later opens go straight to the fallback.
    if (r < 0 && errno == ENOSYS) FNoResolve = true;
    else if (r < 0) return false;
    else fd = static_cast<int>(r);
  }
  if (FNoResolve) {
    // Old kernels: the path check of before, then an open by name.
    if (MapDocument(FDocDir, "/" + Rel, std::string()).empty()) return false;
    fd = ::openat(FRootFd, Rel.c_str(), static_cast<int>(flags));
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !FCache.empty()) {
      DropAll();
      fd = ::openat(FRootFd, Rel.c_str(), static_cast<int>(flags));
    }
    if (fd < 0) return false;
  }
  // Wrapped at once, so every failing return below closes the descriptor.
  auto file = std::make_shared<THttpFileHandle>(fd);
  struct stat st{};
  // fstat on the descriptor itself refuses a folder or pipe that the non-blocking open let
  // through.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The file itself too, for a change made through another of its names.
  if (watched) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    Entry.FileWd = ::inotify_add_watch(FNotifyFd, self.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE);
    Entry.Watched = Entry.FileWd >= 0;
  }
  if (st.st_size <= kKeptBytesMax) {
    // Read whole, or not kept: a file that changes while being read is sent
    // from its descriptor, as a larger one is.
    auto bytes = std::make_shared<std::string>(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes->size()) {
      // pread reads at an explicit offset and leaves the descriptor's own offset unchanged.
      const ssize_t n = ::pread(fd, bytes->data() + got, bytes->size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    struct stat after{};
    // The bytes are kept only if all were read and size and modification time did not move.
    // Otherwise Doc.Bytes stays empty.
    if (got == bytes->size() && ::fstat(fd, &after) == 0 && after.st_size == st.st_size &&
        after.st_mtim.tv_sec == st.st_mtim.tv_sec && after.st_mtim.tv_nsec == st.st_mtim.tv_nsec)
      Entry.Bytes = std::move(bytes);
  }
  Doc.File = file;
  Doc.Bytes = Entry.Bytes;
  Doc.Size = st.st_size;
  Entry.File = std::move(file);
  // Device, inode, size and time are what Open compares before reusing an unwatched entry.
  Entry.Dev = st.st_dev;
  Entry.Ino = st.st_ino;
  Entry.Size = st.st_size;
  Entry.MTimeSec = st.st_mtim.tv_sec;
  Entry.MTimeNsec = st.st_mtim.tv_nsec;
  return true;
}

bool THttpDocRoot::Open(const std::string& Path, const std::string& DefaultDoc, THttpOpenDocument& Doc) {
  Doc.Clear();
  if (FRootFd < 0) return false;
  bool folder = false;
  // FSegs and FRel are members, so their storage serves each request.
  if (!DecodeRequestPath(Path, FSegs, folder)) return false;
  std::string& rel = FRel;
  rel.clear();
  for (const std::string& seg : FSegs) {
    if (!rel.empty()) rel += '/';
    rel += seg;
  }
  if (folder) {
    if (DefaultDoc.empty() || DefaultDoc.find('/') != std::string::npos) return false;
    if (!rel.empty()) rel += '/';
    // "/a/b/" with "index.html" gives "a/b/index.html". "/" alone gives "index.html".
    rel += DefaultDoc;
  }
  // "/." gives no segments and no trailing slash, so it is refused here.
  if (rel.empty()) return false;
  auto found = [&](const TEntry& E) {
    Doc.File = E.File;
    Doc.Bytes = E.Bytes;
    Doc.Size = E.Size;
    NameDocument(rel, Doc);
    return true;
  };
  // Without the loop, pending notices are read here, so a change since the last request drops the
  // cache before the lookup.
  if (!FLoopTells) TakeChanges();
  auto it = FCache.find(rel);
  // Nothing changed in its folders since it was opened safely.
  if (it != FCache.end() && it->second.Watched) return found(it->second);
  if (it != FCache.end()) {
    // The same file, unchanged, is the one that was opened safely before;
    // anything else (a link put in its place too) is opened afresh.
    struct stat st{};
    const TEntry& e = it->second;
    // With AT_SYMLINK_NOFOLLOW, a link put in the file's place is no regular file and fails the
    // check.
    if (::fstatat(FRootFd, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == e.Dev && st.st_ino == e.Ino && st.st_size == e.Size && st.st_mtim.tv_sec == e.MTimeSec &&
        st.st_mtim.tv_nsec == e.MTimeNsec)
      return found(e);
    Drop(it);
  }
  TEntry entry;
  if (!OpenFresh(rel, Doc, entry)) return false;
  NameDocument(rel, Doc);
  // A larger file is still returned in Doc, but it is not cached.
  if (entry.Size <= kCachedFileMax) {
    // The entry whose name sorts first is evicted, not the oldest one.
    if (FCache.size() >= kCachedFiles) Drop(FCache.begin());
    FCache.emplace(rel, std::move(entry));
  }
  return true;
}

void THttpDocRoot::NameDocument(const std::string& Rel, THttpOpenDocument& Doc) const {
  size_t n = FDocDir.size();
  while (n > 1 && FDocDir[n - 1] == '/') --n;
  Doc.Name.assign(FDocDir, 0, n);
  Doc.Name += '/';
  Doc.Name += Rel;
}

const std::string& DocumentContentType(const std::string& FileName) {
  static const std::string kHtml = "text/html", kGif = "image/gif", kBmp = "image/bmp", kJpeg = "image/jpeg",
                           kText = "text/plain", kBinary = "application/binary";
  const size_t slash = FileName.find_last_of('/');
  const size_t dot = FileName.find_last_of('.');
  // A dot before the last slash is no extension: "/a.d/file" gives "application/binary".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kBinary;
  const std::string_view ext = std::string_view(FileName).substr(dot + 1);
  auto is = [&](std::string_view Known) {
    if (ext.size() != Known.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
      char c = ext[i];
      // Extensions are matched without case, so "X.HTML" is "text/html". The returned reference is
      // to a static and stays valid.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != Known[i]) return false;
    }
    return true;
  };
  if (is("htm") || is("html")) return kHtml;
  if (is("gif")) return kGif;
  if (is("bmp")) return kBmp;
  if (is("jpg") || is("jpeg")) return kJpeg;
  if (is("txt")) return kText;
  return kBinary;
}

std::string HtmlEscape(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string NotFoundBody(const std::string& Path) {
  return "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>The requested URL " +
         HtmlEscape(Path) + " was not found on this server.<P></BODY></HTML>\r\n";
}

}  // namespace kv
