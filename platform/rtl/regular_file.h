// Opening a user's file that can only be meant as a plain file.
#pragma once
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace kv {

// errno of OpenRegularFile for a name that is neither a file nor a folder
// (a named pipe, a socket, a device); SysErrorMessage says so.
inline constexpr int kNotRegularFile = EMEDIUMTYPE;

// Opens a file that can only be meant as a plain file (a picture, a comment,
// a document), so that a named pipe or a device under its name can neither
// hold the caller in open() nor feed it endless bytes: opened non-blocking,
// close-on-exec and without becoming a controlling terminal, its type checked
// on the descriptor, then made blocking again. Flags: the access mode and
// further O_ flags. Info receives the file's status. DevicesToo lets devices
// through (a write to /dev/null). -1 with errno on failure: EISDIR for a
// folder, kNotRegularFile for the other kinds.
int OpenRegularFile(const std::string& FileName, int Flags, struct stat* Info = nullptr, bool DevicesToo = false);
// The same for Name in the folder open as Folder (a descriptor, O_PATH will do).
int OpenRegularFileAt(int Folder, const std::string& Name, int Flags, struct stat* Info = nullptr,
                      bool DevicesToo = false);

// errno of ResolveLinksForWrite for a link it will not follow; SysErrorMessage says why.
inline constexpr int kForeignLink = EREMCHG;

// Where a write to FileName lands: its symbolic links followed, as the system
// follows them, into Resolved, an absolute path without links ("." and ".."
// resolved; from the first name that does not exist on, the rest as written).
// A link that another user owns in a folder that others may write (the
// temporary folder, a group's folder) is not followed: he may have planted it
// there to turn the write onto a file of the writer's own. The system refuses
// such links only in sticky folders, and only where it is set to. false with
// errno kForeignLink for such a link, ELOOP for too many links.
bool ResolveLinksForWrite(const std::string& FileName, std::string& Resolved);
// Opens Folder, an absolute path without links (as ResolveLinksForWrite gives
// it), one folder at a time without following any link: a folder on the way
// that was swapped for a link since fails the open (ELOOP or ENOTDIR) rather
// than leading it elsewhere. An O_PATH descriptor, or -1 with errno.
int OpenFolderWithoutLinks(const std::string& Folder);

}  // namespace kv
