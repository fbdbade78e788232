/*
 * A combo box that selects its first item when it holds items but has no selection, and publishes
 * ItemIndex through its own property table.
 */
#include "app/helpers/my_combo_box.h"

namespace kv {

mycombobox::mycombobox(TComponent* AOwner) : TComboBox(AOwner) {}

mycombobox::mycombobox(TComponent* AOwner, const std::vector<std::string>& Items) : TComboBox(AOwner) {
  SetItems(Items);
  // Calls Loaded directly, so a box built from a list starts with its first item selected.
  Loaded();
}

void mycombobox::Loaded() {
  TComboBox::Loaded();
  if (Count() > 0 && ItemIndex() < 0) SetItemIndex(0);
}

const TPropertyTable& mycombobox::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<mycombobox>(TComboBox::PropertyTable(), [](auto& p) {
    p.Integer("ItemIndex", &mycombobox::ItemIndex, &mycombobox::SetItemIndex);
  });
  return table;
}

}  // namespace kv
