/*
 * Copies the text of a double-clicked label to the clipboard and shows a short notice by the
 * cursor. One application-wide event filter, held in gLabelCopyEvents, sees the double click, lets
 * CopyLabelText decide and copy, and owns the notice window and the timer that hides it.
 */
#include "uAppLabelCopy.h"

#include "uAppText.h"
#include "uAppWindowServices.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QToolTip>

namespace {

const char* const OwnDoubleClickProperty = "wastrixOwnDoubleClick";

QPointer<TAppLabelCopyEvents> gLabelCopyEvents;

// Markup is reduced to its text, so "<b>Total</b>" is copied as "Total". For AutoText the content
// decides, by Qt's own test for rich text.
QString LabelText(const QLabel* label) {
  const QString text = label->text();
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

} // namespace

TAppLabelCopyEvents::TAppLabelCopyEvents(QObject* parent) : QObject(parent) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(CopiedHintMs);
  connect(&FTimer, &QTimer::timeout, this, Guarded([this] {
    FTimer.stop();
    if (FHint)
      FHint->hide();
  }));
}

// The hint window has no parent that would delete it.
TAppLabelCopyEvents::~TAppLabelCopyEvents() { delete FHint.data(); }

QLabel* TAppLabelCopyEvents::HintWindow() const { return FHint.data(); }

void TAppLabelCopyEvents::ShowHint(const QPoint& globalPos, const QString& text) {
  // Built at the first hint and reused; colours, font and text are set afresh each time.
  if (!FHint) {
    FHint = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    FHint->setObjectName(QStringLiteral("AppCopiedHint"));
    FHint->setAutoFillBackground(true);
    FHint->setFrameShape(QFrame::Box);
    FHint->setMargin(3);
    // Keeps the hint from taking the activation away from the window the user works in.
    FHint->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  QPalette palette = QToolTip::palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
  FHint->setPalette(palette);
  FHint->setFont(QToolTip::font());
  FHint->setText(text);
  // Null when the point lies on no screen; the primary screen then sets the width limit.
  const QScreen* screen = QGuiApplication::screenAt(globalPos);
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  FHint->setMaximumWidth(screen ? screen->geometry().width() : QWIDGETSIZE_MAX);
  FHint->adjustSize();
  FHint->move(globalPos + QPoint(12, 16));
  FHint->show();
  FHint->raise();
  // Starting a running timer restarts it: a second hint after 1000 ms stays until 2500 ms.
  FTimer.start();
}

bool TAppLabelCopyEvents::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && watched->isWidgetType() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    RunGuarded([&] {
      if (CopyLabelText(static_cast<QWidget*>(watched)))
        ShowCopiedHint(QCursor::pos());
    });
  }
  // The double click goes on to the label all the same.
  return false;
}

void StartLabelCopy() {
  if (StartApplicationFilter(gLabelCopyEvents))
    // The hint window must go while the application object still stands.
    qAddPostRoutine([] { StopLabelCopy(); });
}

void StopLabelCopy() { delete gLabelCopyEvents.data(); }

TAppLabelCopyEvents* LabelCopyEvents() { return gLabelCopyEvents.data(); }

// A label with its own double click, or with blank text, returns false and leaves the clipboard
// untouched.
bool CopyLabelText(QWidget* control) {
  const auto* label = qobject_cast<QLabel*>(control);
  if (!label || HasOwnDoubleClick(label))
    return false;
  const QString text = TrimText(LabelText(label));
  if (text.isEmpty())
    return false;
  QGuiApplication::clipboard()->setText(text);
  return true;
}

void ShowCopiedHint(const QPoint& globalPos) {
  // Lets the hint be used without an earlier StartLabelCopy.
  StartLabelCopy();
  if (gLabelCopyEvents)
    gLabelCopyEvents->ShowHint(globalPos, QStringLiteral("Skopiowano do schowka"));
}

void SetOwnDoubleClick(QWidget* label, bool own) {
  if (label)
    label->setProperty(OwnDoubleClickProperty, own);
}

bool HasOwnDoubleClick(const QWidget* label) {
  return label && label->property(OwnDoubleClickProperty).toBool();
}
