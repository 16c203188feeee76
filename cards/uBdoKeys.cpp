/*
 * Lets a window react to keys on a widget without subclassing it. Each hook installs an event
 * filter that shows key presses to a handler and stops those it answers true for; the Enter hook
 * is a key hook that first tests for a plain Enter.
 */
#include "uBdoKeys.h"

#include "uAppWindowServices.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace {

class TBdoKeyFilter : public QObject {
public:
  TBdoKeyFilter(QWidget* AWidget, std::function<bool(QKeyEvent*)> AHandler)
      : QObject(AWidget), FHandler(std::move(AHandler)) {}

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::KeyPress)
      return QObject::eventFilter(AWatched, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    bool handled = false;
    RunGuarded([&] { handled = FHandler(key); });
    return handled;
  }

private:
  std::function<bool(QKeyEvent*)> FHandler;
};

} // namespace

bool IsPlainEnter(const QKeyEvent* AEvent) {
  const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
  return (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
         !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

void HookBdoKeys(QWidget* AWidget, std::function<bool(QKeyEvent* AEvent)> AHandler) {
  // The widget is the filter's parent and deletes it. With several hooks on one widget, the one
  // installed last sees the key first.
  AWidget->installEventFilter(new TBdoKeyFilter(AWidget, std::move(AHandler)));
}

void HookBdoEnter(QWidget* AWidget, std::function<void()> AHandler) {
  HookBdoKeys(AWidget, [AHandler = std::move(AHandler)](QKeyEvent* AEvent) {
    if (!IsPlainEnter(AEvent))
      return false;
    AHandler();
    return true;
  });
}
