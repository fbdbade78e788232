// The copies of unsaved pictures that go with a mail. The desktop's mail
// program reads an attachment only when the mail goes, long after it was
// started: each mail gets a folder of its own for its copy, which the program
// leaves for the mailer and clears at a later start once it is old.
#pragma once
#include <string>

namespace kv {

// Days an attachment stays for a mail that is still being written.
inline constexpr int kMailAttachmentDays = 7;

// The folder of the mails' folders: "Mail/" in the cache folder.
std::string MailAttachmentFolder();
// Where one mail's copy goes: Name in a new folder of the user's own in
// MailAttachmentFolder(), made now so that no other mail takes it; the
// recipient sees Name. Raises EFCreateError when it cannot be made.
std::string NewMailAttachment(const std::string& Name);
// Removes the mails' folders older than kMailAttachmentDays.
void ClearOldMailAttachments();

}  // namespace kv
