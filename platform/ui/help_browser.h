// THelpBrowser: a read-only text view over Qt's text browser for the
// program's help files (plain text), scrolled, wrapped and searchable with
// the keyboard; the program shows its help with no outside viewer.
#pragma once
#include <string>

#include "platform/ui/controls.h"

namespace kv {

class THelpBrowser : public TWinControl {
 public:
  explicit THelpBrowser(TComponent* AOwner);
  ~THelpBrowser() override;
  // Shows the file's text; false (and nothing shown) when it cannot be read.
  bool LoadFromFile(const std::string& FileName);
  const std::string& FileName() const { return FFileName; }
  void Dispatch(TMessage& Message) override;

 protected:
  void CreateWnd() override;

 private:
  std::string FFileName;
};

}  // namespace kv
