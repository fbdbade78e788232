// The help window: the program's help files (Kavrelin.hlp, Lizenz.hlp) shown
// in a window of their own, with no outside viewer. One window per file; a
// second request brings it to the front.
#pragma once
#include <string>

#include "platform/ui/forms.h"

namespace kv {

class THelpBrowser;

class Thelpform : public TForm {
 public:
  explicit Thelpform(TComponent* AOwner);
  THelpBrowser* Browser = nullptr;
};

// Shows File of the program folder in its help window, owned by Owner, titled
// Title; tells the user ("<What> ... fehlt") when the file is not there.
// Answers the window, or none.
Thelpform* ShowHelpFile(TComponent* Owner, const std::string& File, const std::string& Title, const std::string& What);

}  // namespace kv
