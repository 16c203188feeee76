#pragma once
// Label copy: double-clicking any label of the program copies its text to
// the clipboard as plain text and shows "Skopiowano do schowka" at the mouse
// cursor for a moment. The double click still reaches the label.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

inline constexpr int CopiedHintMs = 1500;

class TAppLabelCopyEvents : public QObject {
  Q_OBJECT
public:
  explicit TAppLabelCopyEvents(QObject* parent = nullptr);
  ~TAppLabelCopyEvents() override;

  // Shows `text` with its top-left corner 12 px right of and 16 px below
  // `globalPos`, sized for the text (at most the screen's width), and
  // restarts the timer that hides it.
  void ShowHint(const QPoint& globalPos, const QString& text);
  // The hint window; null until the first hint.
  QLabel* HintWindow() const;
  const QTimer& HintTimer() const { return FTimer; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QLabel> FHint;
  QTimer FTimer;
};

// Creates the application's label-copy object when there is none.
void StartLabelCopy();
void StopLabelCopy();
TAppLabelCopyEvents* LabelCopyEvents();

// Copies when `control` is a copyable label with a non-blank text; true when
// it copied.
bool CopyLabelText(QWidget* control);
// Shows "Skopiowano do schowka" near `globalPos`.
void ShowCopiedHint(const QPoint& globalPos);

// A label that handles double clicks itself is not copied.
void SetOwnDoubleClick(QWidget* label, bool own = true);
bool HasOwnDoubleClick(const QWidget* label);
