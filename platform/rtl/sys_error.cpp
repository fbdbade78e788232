/*
 * Turns error numbers and caught exceptions into German text for display. SysErrorMessage covers
 * the errno values listed plus two codes of the program's own. ExceptionText picks the text by the
 * exception's dynamic type and reuses SysErrorMessage wherever an errno value can be recovered.
 */
#include "platform/rtl/sys_error.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/regular_file.h"

namespace kv {

std::string SysErrorMessage(int Err) {
  switch (Err) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case EACCES: return "Zugriff verweigert";
    case EPERM: return "Vorgang nicht erlaubt";
    case ENOSPC: return "Kein Platz mehr auf dem Datenträger";
    case EROFS: return "Datenträger ist schreibgeschützt";
    case EISDIR: return "Ist ein Ordner";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner";
    case EFBIG: return "Datei ist zu groß";
    case EEXIST: return "Datei existiert bereits";
    case EIO: return "Ein-/Ausgabefehler";
    case ENAMETOOLONG: return "Dateiname ist zu lang";
    case ELOOP: return "Zu viele symbolische Verknüpfungen";
    case EMFILE: return "Zu viele offene Dateien";
    case ENOMEM: return kOutOfMemoryText;
    case EXDEV: return "Verschieben zwischen Datenträgern nicht möglich";
    case kNotRegularFile: return "Ist keine gewöhnliche Datei";
    case kForeignLink: return "Symbolische Verknüpfung eines anderen Benutzers in einem gemeinsamen Ordner";
    // Any unlisted number still gives a message carrying the number itself, so no error ends up
    // with empty text.
    default: return "Systemfehler " + std::to_string(Err);
  }
}

// The casts are tried in order. An own Exception supplies its own message. bad_alloc is shown like
// ENOMEM. A system_error shows its errno text. Anything else falls through to the internal-error
// text with what().
std::string ExceptionText(const std::exception& E) {
  if (auto* own = dynamic_cast<const Exception*>(&E)) return own->Message();
  if (dynamic_cast<const std::bad_alloc*>(&E)) return SysErrorMessage(ENOMEM);
  if (auto* sys = dynamic_cast<const std::system_error*>(&E)) {
    const std::error_category& c = sys->code().category();
    // Only the generic and system categories hold errno values; a code from any other category
    // would be misread by the switch, so it falls through to the internal-error text.
    if (c == std::generic_category() || c == std::system_category()) return SysErrorMessage(sys->code().value());
  }
  return std::string("Interner Fehler: ") + E.what();
}

}  // namespace kv
