// Copying and moving files so that nothing is replaced and nothing is lost,
// and a picture travels with its comment files: its sound comment
// (name + ".wav") and its text comment (name + ".txt").
#pragma once
#include <string>
#include <vector>

namespace kv {

// The extensions a comment file adds to its picture's whole name.
inline constexpr const char* kCommentExtensions[] = {".wav", ".txt"};

// The comment files of a picture that exist.
std::vector<std::string> CommentFilesOf(const std::string& Picture);
// Whether Path is a comment file of Picture (Picture + one of the extensions).
bool IsCommentOf(const std::string& Path, const std::string& Picture);

// Copies one file's bytes to Target, made exclusively (an existing name fails
// with EEXIST); mode and times are kept; a failed copy leaves no Target. A
// source that is no plain file (a named pipe, a device) is refused at once.
bool CopyFileExclusive(const std::string& Source, const std::string& Target, std::string& Error);
// Copies a file (its bytes) or a folder (links inside stay links) to Target,
// never over an existing name; a failed copy leaves nothing behind.
bool CopyNoReplace(const std::string& Source, const std::string& Target, std::string& Error);
// Moves a file or folder to Target, never over an existing name: a rename on
// one file system, else a whole copy first and the source removed after; when
// the source cannot be removed the copy goes again and the move fails. A
// relative symbolic link that changes folder is aimed again at what it led to.
bool MoveNoReplace(const std::string& Source, const std::string& Target, std::string& Error);

struct TFilePair {
  std::string Source, Target;
};
// Moves or copies a file and its companions as one: the companions go only
// after the file went, each to its target; when any step fails, what went is
// taken back, so everything stays where it was. A taken companion name or a
// companion that is no plain file refuses the whole before anything goes.
// Error says what failed.
bool TransferAsOne(const TFilePair& Main, const std::vector<TFilePair>& Companions, bool Move, std::string& Error);
// A picture and its comment files, to Target and Target's comment names;
// refused when Target's comment names are taken, as NameAndCommentsFree says,
// so that no comment another picture left there is taken over.
bool TransferWithComments(const std::string& Source, const std::string& Target, bool Move, std::string& Error);
// Whether a name and the comment names that would go with it are all free.
bool NameAndCommentsFree(const std::string& Target);

// Whether Path is Folder itself or lies beneath it (both normalised first).
bool IsSameOrBeneath(const std::string& Path, const std::string& Folder);

}  // namespace kv
