#pragma once
// Key tips of the ribbon, for the keyboard: Alt pressed and released alone,
// or F10, shows a letter on each tab of the ribbon; the letter of a tab
// (also typed with Alt held) chooses it and shows the letters of its
// commands, and a command's letters run it as its click does. Esc steps
// back a level; F10, a click, another window or a key that no tip starts
// with ends them. A hidden or disabled command, or a hidden tab, has no tip.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QLabel;
class QWidget;
class TAppRibbon;
class TAppRibbonTab;

// The letters of a tab's or a command's tip. Tips without letters of their
// own get a free letter of their caption when they are shown.
void SetKeyTip(QObject* ATarget, const QString& AKeys);
QString KeyTipOf(const QObject* ATarget);

class TAppKeyTips : public QObject {
  Q_OBJECT
public:
  enum class TLevel { Off, Tabs, Commands };

  // The key tips of the ribbon's window; the ribbon owns them.
  static TAppKeyTips* Attach(TAppRibbon* ARibbon);
  static TAppKeyTips* Of(const TAppRibbon* ARibbon);

  struct TShownTip {
    QString Keys;
    // One of the two.
    TAppRibbonTab* Tab = nullptr;
    QAction* Action = nullptr;
    QLabel* Label = nullptr;
  };

  TLevel Level() const { return FLevel; }
  // The tips on the screen now, in the ribbon's order.
  QList<TShownTip> Shown() const;
  // The letters typed of a command's tip of more than one letter.
  QString Typed() const { return FTyped; }

  void ShowTabTips();
  void ShowCommandTips(TAppRibbonTab* ATab);
  void Hide();

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  explicit TAppKeyTips(TAppRibbon* ARibbon);
  // The ribbon's window is the one the user works in now (no dialog or
  // menu over it).
  bool WindowIsActive() const;
  bool KeyPressed(QKeyEvent* AEvent);
  bool KeyReleased(QKeyEvent* AEvent);
  void TypeKey(const QString& AKey);
  void StepBack();
  QLabel* NewTip(const QString& AKeys, QWidget* AOver, bool ABelow);
  void ClearTips();

  TAppRibbon* FRibbon;
  TLevel FLevel = TLevel::Off;
  QPointer<TAppRibbonTab> FTab;
  QString FTyped;
  QList<TShownTip> FTips;
  // Alt went down and nothing else happened since.
  bool FAltAlone = false;
};
