// Popup menus over QMenu, or over a test's runner.
#include "platform/ui/popup_menu.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QMenu>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/ui/qt_app.h"
#include "platform/ui/theme_icons_qt.h"

namespace kv {

namespace {
// A function-local static, so the runner exists on first use; it stays empty until SetPopupRunner,
// and an empty runner makes Popup fall back to RunQtMenu.
TPopupRunner& Runner() {
  static TPopupRunner r;
  return r;
}

int32_t RunQtMenu(TPopupMenu& Menu, int32_t X, int32_t Y) {
  EnsureQtApplication();
  const QString platform = QGuiApplication::platformName();
  // With tests marking the offscreen platform as seen, RunningWithoutDisplay is false, so a menu
  // shown there without a runner ends the process here instead of blocking forever in exec.
  if (RunningWithoutDisplay()) return -1;
  if (platform == "offscreen" || platform == "minimal") {
    std::fprintf(stderr, "kavrelin: a popup menu was shown with no one to answer it\n");
    std::abort();
  }
  QMenu m;
  std::vector<QAction*> actions;
  // Same order as FlattenPopupItems, so the chosen action maps to its index.
  const std::function<void(QMenu&, const std::vector<TPopupItem>&)> add = [&](QMenu& Into,
                                                                             const std::vector<TPopupItem>& Items) {
    for (const TPopupItem& it : Items) {
      // A separator still gets an entry in actions, so each index stays equal to the item's
      // position in FlattenPopupItems.
      if (it.Caption == "-") {
        actions.push_back(Into.addSeparator());
        continue;
      }
      const QIcon icon = it.Icon.empty() ? QIcon() : ThemeIcon(it.Icon);
      if (!it.Items.empty()) {
        QMenu* sub = Into.addMenu(icon, QString::fromStdString(it.Caption));
        sub->setEnabled(it.Enabled);
        // The submenu's own action goes in before its children, matching the flatten order of an
        // item followed by its subitems.
        actions.push_back(sub->menuAction());
        add(*sub, it.Items);
        continue;
      }
      QAction* a = Into.addAction(icon, QString::fromStdString(it.Caption));
      a->setEnabled(it.Enabled);
      if (it.Checked) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      actions.push_back(a);
    }
  };
  add(m, Menu.Items());
  QPoint at(X, Y);
  const QSize hint = m.sizeHint();
  // For paRight the menu's right edge lands on X: with X = 500 and a hint width of 120, the menu
  // opens at 380; paCenter would open it at 440.
  if (Menu.Alignment() == paRight) at.rx() -= hint.width();
  else if (Menu.Alignment() == paCenter) at.rx() -= hint.width() / 2;
  QAction* chosen = m.exec(at);
  // A menu closed without a choice gives a null chosen, which matches no stored action, so the
  // result is -1.
  for (size_t i = 0; i < actions.size(); ++i)
    if (actions[i] == chosen) return static_cast<int32_t>(i);
  return -1;
}
}  // namespace

void SetPopupRunner(TPopupRunner R) { Runner() = std::move(R); }

// The pointers point into Items and its nested vectors, so they are valid only while none of those
// vectors change.
std::vector<const TPopupItem*> FlattenPopupItems(const std::vector<TPopupItem>& Items) {
  std::vector<const TPopupItem*> out;
  const std::function<void(const std::vector<TPopupItem>&)> walk = [&](const std::vector<TPopupItem>& List) {
    for (const TPopupItem& it : List) {
      out.push_back(&it);
      walk(it.Items);
    }
  };
  walk(Items);
  return out;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}

void TPopupMenu::Popup(int32_t X, int32_t Y) {
  if (OnPopup) OnPopup(this);
  const int32_t i = Runner() ? Runner()(*this, X, Y) : RunQtMenu(*this, X, Y);
  const std::vector<const TPopupItem*> all = FlattenPopupItems(FItems);
  // Indices outside the flattened list, including -1, mean no choice.
  if (i < 0 || i >= static_cast<int32_t>(all.size())) return;
  const TPopupItem& it = *all[size_t(i)];
  // Only an enabled leaf item with a handler runs; submenus and separators never do.
  if (!it.Enabled || it.Caption == "-" || !it.Items.empty() || !it.OnClick) return;
  const TNotifyEvent click = it.OnClick;  // the handler may rebuild the items
  click(this);
}

const TPropertyTable& TPopupMenu::PropertyTable() const {
  // Built once on the first call, on top of TComponent's table.
  static const auto& table = TPropertyTable::Make<TPopupMenu>(TComponent::PropertyTable(), [](auto& p) {
    p.Bool("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup);
    p.Enum("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment, {"paLeft", "paRight", "paCenter"});
    p.Method("OnPopup");
  });
  return table;
}

}  // namespace kv
