// Private to the platform layer: text dropped on a line edit peer enters where
// it lands and is typed by the control, as pasted text is, so the control's
// character filter holds for drops too.
#pragma once
#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtWidgets/QLineEdit>
#include <functional>
#include <optional>
#include <string>

namespace kv {

// What a peer's ToControl answers for a drop: nullopt when the widget takes
// no such drop (read-only, no text) and refuses it itself. The drop counts
// only when the text changed, so a source that moves text keeps what was refused.
inline std::optional<bool> DropTextTyped(QLineEdit* Edit, QDropEvent* De,
                                         const std::function<void(const std::string&)>& Type) {
  const QMimeData* data = De->mimeData();
  if (!data || !data->hasText() || Edit->isReadOnly()) return std::nullopt;
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(Edit, &leave);  // the drop caret goes
  const QString before = Edit->text();
  Edit->setCursorPosition(Edit->cursorPositionAt(De->position().toPoint()));
  Type(data->text().toStdString());
  if (Edit->text() != before) De->acceptProposedAction();
  else De->ignore();
  return true;
}

}  // namespace kv
