#pragma once
// The program's one message and question box: information, success,
// warning, error and confirmation, with up to four buttons (Yes, No, OK,
// Cancel) whose captions and icons callers may replace, optional details
// shown on demand, and Ctrl+C that copies the whole message. Always modal.

#include "uAppIcons.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>

class QPlainTextEdit;
class QPushButton;
class QScrollArea;

enum TAppDialogKind { dkInformation, dkSuccess, dkWarning, dkError, dkConfirmation };

// The order of the buttons in the footer and of the rules below.
enum TAppDialogButton { dbYes, dbNo, dbOk, dbCancel };
inline constexpr int AppDialogButtonCount = 4;
inline constexpr std::array<TAppDialogButton, AppDialogButtonCount> AppDialogButtonOrder{dbYes, dbNo, dbOk,
                                                                                         dbCancel};

// A set of buttons.
class TAppDialogButtons {
public:
  constexpr TAppDialogButtons() = default;
  constexpr TAppDialogButtons(std::initializer_list<TAppDialogButton> buttons) {
    for (TAppDialogButton b : buttons)
      FBits |= Bit(b);
  }
  constexpr bool Contains(TAppDialogButton b) const { return (FBits & Bit(b)) != 0; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr TAppDialogButtons& Include(TAppDialogButton b) {
    FBits |= Bit(b);
    return *this;
  }
  constexpr TAppDialogButtons& Exclude(TAppDialogButton b) {
    FBits &= ~Bit(b);
    return *this;
  }
  constexpr bool operator==(const TAppDialogButtons&) const = default;

private:
  static constexpr unsigned Bit(TAppDialogButton b) { return 1u << static_cast<unsigned>(b); }
  unsigned FBits = 0;
};

// Per button, indexed by TAppDialogButton.
using TAppDialogCaptions = std::array<QString, AppDialogButtonCount>;
using TAppDialogIcons = std::array<TAppIcon, AppDialogButtonCount>;

struct TAppDialogOptions {
  TAppDialogKind Kind = dkInformation;
  // Blank: the kind's default title.
  QString Title;
  QString Message;
  // Shown on demand; blank: no details.
  QString Details;
  // Empty: OK alone.
  TAppDialogButtons Buttons;
  // The button Enter presses and that has the focus.
  TAppDialogButton DefaultButton = dbYes;
  // Blank: the default caption.
  TAppDialogCaptions Captions;
  // Used only for the buttons in CustomIcons.
  TAppDialogIcons Icons{};
  TAppDialogButtons CustomIcons;
};

// What the rules make of a set of options.
struct TAppDialogPlan {
  TAppDialogButtons Shown;
  TAppDialogButton Default = dbOk;
  TAppDialogButton Escape = dbOk;
  QString Title;
  TAppDialogCaptions Captions;
  TAppDialogIcons Icons{};
};

TAppDialogPlan PlanAppDialog(const TAppDialogOptions& options);
// A modal result of a shown button unchanged, anything else (the close box)
// the result of the escape button.
int MapDialogResult(const TAppDialogOptions& options, int modalResult);

QString DialogKindTitle(TAppDialogKind kind);
TAppIcon DialogKindIcon(TAppDialogKind kind);
QColor DialogKindColor(TAppDialogKind kind);
bool DialogKindHasSound(TAppDialogKind kind);
QString DialogButtonCaption(TAppDialogButton button);
int DialogButtonResult(TAppDialogButton button);
TAppIcon DialogButtonIcon(TAppDialogButton button);

// The text Ctrl+C copies: caption, blank line, title, message and, with
// details, a blank line, "Szczegóły:" and the details; CR LF line breaks.
QString AppDialogClipboardText(const QString& caption, const QString& title, const QString& message,
                               const QString& details);

// A cleared record with the kind, message and title: a confirmation asks Yes
// or No (Yes default), every other kind has OK.
TAppDialogOptions MakeDialogOptions(TAppDialogKind kind, const QString& message,
                                    const QString& title = QString());

// Shows the dialog modally; the result is always that of a shown button:
// 6 (Yes), 7 (No), 1 (OK) or 2 (Cancel).
int ShowAppDialog(const TAppDialogOptions& options);
void ShowInfoDialog(const QString& message, const QString& title = QString());
void ShowSuccessDialog(const QString& message, const QString& title = QString());
void ShowErrorDialog(const QString& message, const QString& title = QString(),
                     const QString& details = QString());
// True only for Yes.
bool ShowConfirmDialog(const QString& message, const QString& title = QString(), bool yesIsDefault = true,
                       const QString& yesCaption = QString());

// Plays the sound of a kind that has one (information, warning, error). The
// platform has one bell for all three.
extern std::function<void(TAppDialogKind)> DialogSoundHook;

// The message text, wrapped at word boundaries and inside words too long for
// a line, so no part of it is ever cut off.
class TAppMessageLabel : public QLabel {
  Q_OBJECT
public:
  using QLabel::QLabel;
  // The height of the text laid out `width` pixels wide.
  int TextHeight(int width) const;
  void SetTextWidth(int width);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int FTextWidth = 0;
};

class TfrmAppDialog : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAppDialog(QWidget* parent = nullptr);
  ~TfrmAppDialog() override;

  void Prepare(const TAppDialogOptions& options);
  const TAppDialogOptions& Options() const { return FOptions; }
  const TAppDialogPlan& Plan() const { return FPlan; }

  QPushButton* ButtonControl(TAppDialogButton button) const;
  bool IsButtonVisible(TAppDialogButton button) const;
  QString ClipboardText() const;

  bool DetailsVisible() const { return FDetailsVisible; }
  void SetDetailsVisible(bool visible);

  QLabel* TitleLabel() const { return FTitle; }
  TAppMessageLabel* MessageLabel() const { return FMessage; }
  QScrollArea* MessageArea() const { return FMessageArea; }
  QPlainTextEdit* DetailsMemo() const { return FDetails; }
  QPushButton* DetailsButton() const { return FDetailsButton; }

  // Sizes the message for its text: never taller than half the work area,
  // the rest scrolls.
  void MeasureMessage();

  // The window the dialog opens over (it does not belong to it); none: the
  // main window.
  void SetOwnerWindow(QWidget* owner) { FOwner = owner; }
  QWidget* OwnerWindow() const { return FOwner.data(); }

  // The close box and Esc answer with the escape button.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ApplyColours();
  void ApplyScaledParts();
  void FitButtonWidth(QPushButton* button, const QStringList& captions);

  TAppDialogOptions FOptions;
  TAppDialogPlan FPlan;
  bool FDetailsVisible = false;
  QLabel* FIcon = nullptr;
  QLabel* FTitle = nullptr;
  TAppMessageLabel* FMessage = nullptr;
  QScrollArea* FMessageArea = nullptr;
  QPlainTextEdit* FDetails = nullptr;
  QPushButton* FDetailsButton = nullptr;
  std::array<QPushButton*, AppDialogButtonCount> FButtons{};
  QPointer<QWidget> FOwner;
};
