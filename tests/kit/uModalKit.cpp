/*
 * Polls every 5 ms for the active modal window and hands each new one to the next queued step.
 * Polling runs from the event loop, so it goes on while a dialog's exec() blocks the test.
 */
#include "uModalKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace TestKit {

TModalScript::TModalScript() : FTimer(std::make_unique<QTimer>()) {
  FTimer->setInterval(5);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Poll(); });
  FTimer->start();
}

TModalScript::~TModalScript() = default;

void TModalScript::Then(TStep AStep) { FSteps.push_back(std::move(AStep)); }

void TModalScript::Answer(TAppDialogButton AButton) {
  Then([this, AButton](QWidget* AModal) {
    auto* dialog = qobject_cast<TfrmAppDialog*>(AModal);
    if (!dialog) {
      ADD_FAILURE() << "a window other than the program's dialog opened";
      AModal->close();
      return;
    }
    TShownDialog shown;
    shown.Kind = dialog->Options().Kind;
    shown.Title = dialog->Plan().Title;
    shown.Message = dialog->Options().Message;
    shown.Details = dialog->Options().Details;
    // Both lists grow together, so Buttons[i] and Icons[i] belong to one button.
    for (TAppDialogButton button : AppDialogButtonOrder)
      if (dialog->IsButtonVisible(button)) {
        shown.Buttons.append(dialog->ButtonControl(button)->text());
        shown.Icons.append(dialog->Plan().Icons[button]);
      }
    FDialogs.append(shown);
    if (!dialog->IsButtonVisible(AButton)) {
      ADD_FAILURE() << "the dialog \"" << shown.Title.toStdString() << "\" lacks the button to press";
      dialog->reject();
      return;
    }
    dialog->ButtonControl(AButton)->click();
  });
}

void TModalScript::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  // A window still open is not handled twice. FLast clears itself when its window is destroyed, so
  // a later window at the same address counts as new.
  if (!modal || modal == FLast.data())
    return;
  FLast = modal;
  if (FSteps.empty()) {
    ++FUnexpected;
    modal->close();
    return;
  }
  TStep step = std::move(FSteps.front());
  FSteps.pop_front();
  step(modal);
}

} // namespace TestKit
