#pragma once
// Answers the modal windows a test opens, one scripted step per window in the
// order they open, and records what the program's dialogs showed. A modal
// window that comes when no step is left is closed unanswered and counted,
// so a test that does not expect it fails instead of hanging.

#include "uAppDialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class QTimer;

namespace TestKit {

struct TShownDialog {
  TAppDialogKind Kind = dkInformation;
  QString Title;
  QString Message;
  QString Details;
  // The captions of the shown buttons, in the footer's order.
  QStringList Buttons;
  // Their icons, in the same order.
  QList<TAppIcon> Icons;
};

class TModalScript {
public:
  using TStep = std::function<void(QWidget* AModal)>;

  TModalScript();
  ~TModalScript();
  TModalScript(const TModalScript&) = delete;
  TModalScript& operator=(const TModalScript&) = delete;

  // The step for the next modal window.
  void Then(TStep AStep);
  // The next modal window is the program's dialog: record it and press the button.
  void Answer(TAppDialogButton AButton);

  const QList<TShownDialog>& Dialogs() const { return FDialogs; }
  // Steps no window has used yet.
  int Pending() const { return static_cast<int>(FSteps.size()); }
  // Windows that came with no step left.
  int Unexpected() const { return FUnexpected; }

private:
  void Poll();

  std::unique_ptr<QTimer> FTimer;
  std::deque<TStep> FSteps;
  QPointer<QWidget> FLast;
  QList<TShownDialog> FDialogs;
  int FUnexpected = 0;
};

} // namespace TestKit
