/*
 * Gives each mail's attachment copy a fresh folder of its own under the cache's "Mail/" folder,
 * and removes such folders once they are older than kMailAttachmentDays.
 */
#include "app/helpers/mail_attachments.h"

#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "app/helpers/folder_helpers.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/sys_error.h"

namespace kv {

std::string MailAttachmentFolder() { return CacheFolder() + "Mail/"; }

std::string NewMailAttachment(const std::string& Name) {
  const std::string mails = MailAttachmentFolder();
  ForceDirectories(mails);
  std::string folder = mails + "XXXXXX";
  // mkdtemp replaces the six X in place with a unique suffix and creates the folder for the owner
  // only.
  if (!::mkdtemp(folder.data()))
    throw EFCreateError("Datei \"" + mails + Name + "\" kann nicht angelegt werden. " + SysErrorMessage(errno));
  return folder + "/" + Name;
}

void ClearOldMailAttachments() {
  namespace fs = std::filesystem;
  const auto before = fs::file_time_type::clock::now() - std::chrono::hours(24 * kMailAttachmentDays);
  std::error_code ec;
  for (fs::directory_iterator it(MailAttachmentFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryEc;
    const auto made = it->last_write_time(entryEc);
    // Only real folders past the age limit are removed; an entry error skips that entry, and an
    // iteration error ends the sweep.
    if (!entryEc && made < before && it->is_directory(entryEc) && !it->is_symlink(entryEc))
      fs::remove_all(it->path(), entryEc);
  }
}

}  // namespace kv
