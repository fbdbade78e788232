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

}  // namespace kv
