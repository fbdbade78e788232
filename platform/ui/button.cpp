// TButton over QPushButton.
#include "platform/ui/button.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QPushButton>

#include "platform/ui/forms.h"
#include "platform/ui/std_peer.h"

namespace kv {

namespace {

// The Qt push button behind a TButton: it hands the button's clicks and input to the control, and
// decides which events the Qt button still handles itself.
class TButtonPeer : public TStdPeer<QPushButton> {
 public:
  TButtonPeer(TButton* Control, QWidget* Parent) : TStdPeer<QPushButton>(Control, Parent) {
    // Enter is the form's business (CM_DIALOGKEY), not Qt's dialog default.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    // Every Qt click, whether by mouse or by the space bar, reaches the control through Signal as
    // TButton::Click.
    connect(this, &QAbstractButton::clicked, this,
            [this] { Signal([](TControl* c) { static_cast<TButton*>(c)->Click(); }); });
  }

 protected:
  // A std::nullopt answer leaves the event to the Qt button as well; a value is the answer given
  // in its place.
  std::optional<bool> ToControl(QEvent* E) override {
    switch (E->type()) {
      case QEvent::MouseMove:
        // The control hears of it; the Qt button still presses and draws itself.
        ForwardInput(E);
        return std::nullopt;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(E)->key();
        ForwardInput(E);
        // Any key but Space and Select is kept from the Qt button once the control has heard it,
        // so Enter and Escape are left to the form's CM_DIALOGKEY.
        if (key != Qt::Key_Space && key != Qt::Key_Select) return true;
        return std::nullopt;  // the space bar presses the Qt button
      }
      case QEvent::Wheel:
        return ForwardInput(E);
      default:
        return TStdPeer<QPushButton>::ToControl(E);
    }
  }
};

}  // namespace

// The default size is 75 x 25, and the button takes part in tabbing.
TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  // No csClickEvents: clicks come from the Qt button, not from mouse-up messages.
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 75;
  FHeight = 25;
  FTabStop = true;
}

TButton::~TButton() = default;

void TButton::SetDefault(bool Value) {
  if (Value == FDefault) return;
  FDefault = Value;
  UpdateQtButton();
}

// The form's modal result is set before OnClick runs, through TWinControl::Click; with mrNone, or
// with no parent form, only OnClick runs.
void TButton::Click() {
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

// Enter belongs to the focused button whatever its Default; a Default button takes it only while
// focus is on something other than a button. Focus in an edit lets the Default button answer;
// focus on a Cancel button does not.
bool TButton::IsActiveDefault() const {
  const TCustomForm* form = GetParentForm(this);
  const TWinControl* focused = form ? form->ActiveControl() : nullptr;
  if (focused == this) return true;
  return FDefault && !dynamic_cast<const TButton*>(focused);
}

// The peer starts without the caption and the default look, so both are copied to it at once.
void TButton::CreateWnd() {
  SetPeer(new TButtonPeer(this, ParentClientWidget(this)));
  UpdateQtButton();
}

void TButton::UpdateQtButton() {
  // Before CreateWnd there is no Qt button to update; CreateWnd copies the state then.
  auto* b = dynamic_cast<QPushButton*>(PeerWidget(this));
  if (!b) return;
  // "&" marks the accelerator in our captions as in Qt's.
  b->setText(QString::fromStdString(FText));
  b->setDefault(FDefault);
}

void TButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      UpdateQtButton();
      break;
    case CM_DIALOGKEY: {
      const uint16_t key = static_cast<uint16_t>(Message.WParam);
      // Enter for the active default and Escape for a Cancel button are taken only with no shift
      // keys held and while the button can take focus; a Result of 1 tells the form the key is
      // used, and anything else goes on to TWinControl.
      const bool mine = (key == VK_RETURN && IsActiveDefault()) || (key == VK_ESCAPE && FCancel);
      if (mine && KeyDataToShiftState(static_cast<int32_t>(Message.LParam)).Empty() && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    }
    default:
      break;
  }
  TWinControl::Dispatch(Message);
}

const TPropertyTable& TButton::PropertyTable() const {
  // Built once, on the first call, on top of TWinControl's table.
  static const auto& table = TPropertyTable::Make<TButton>(TWinControl::PropertyTable(), [](auto& p) {
    p.Bool("Cancel", &TButton::Cancel, &TButton::SetCancel);
    p.Bool("Default", &TButton::Default, &TButton::SetDefault);
    p.Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
  });
  return table;
}

}  // namespace kv
