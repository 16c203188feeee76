#pragma once
// The editors the windows need beyond Qt's own: a date or date-and-time
// edit that may be empty, with a calendar pop-up; a number edit that shows
// its value in a display format of the pinned Polish settings; a fixed-list
// combo that filters its list while the user types; a label that ends a
// text too long for it with an ellipsis. Numbers and dates follow the
// program's format settings, never the machine's locale.

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

// A line edit filled in code shows the start of its text, as a user opening
// the window expects: Qt leaves the cursor, and with it the view, at the
// end. Hooks every line edit under `root` (once each) and brings the cursor
// home in those filled in code and not in use now; a text the user typed,
// or an edit with the focus, is left as it is.
void ShowTextStarts(QWidget* root);

// The Polish texts of the editors and the grid.
enum TAppEditorText { etClear, etNow, etToday, etCancel, etInvalidDate, etNoData };
QString AppEditorText(TAppEditorText text);

// Text of an editor refusing what was typed: shown as a hint at the editor
// and kept in LastError() until the next accepted value.
class TAppEditorError {
public:
  QString LastError() const { return FLastError; }

protected:
  void ShowError(QWidget* editor, const QString& text);
  // Refuses the edit's text: it stays as typed, selected, with the message.
  void Refuse(QLineEdit* editor, const QString& text);
  void ClearError() { FLastError.clear(); }

private:
  QString FLastError;
};

// ---------------------------------------------------------------------------
// Dates

// The refusal of a time in the hour the spring clock change skips.
QString SkippedHourText();

class TAppDateEdit;

// The calendar pop-up: "Dziś", "Teraz" (with time), "Wyczyść"; with time
// also the time and "OK" and "Anuluj".
class TAppDatePopup : public QFrame {
  Q_OBJECT
public:
  explicit TAppDatePopup(TAppDateEdit* edit);
  QCalendarWidget* Calendar() const { return FCalendar; }
  QPushButton* TodayButton() const { return FToday; }
  QPushButton* NowButton() const { return FNow; }
  QPushButton* ClearButton() const { return FClear; }
  QPushButton* CancelButton() const { return FCancel; }

private:
  TAppDateEdit* FEdit;
  QCalendarWidget* FCalendar;
  QTimeEdit* FTime;
  QPushButton* FToday;
  QPushButton* FNow;
  QPushButton* FClear;
  QPushButton* FOk;
  QPushButton* FCancel;
};

class TAppDateEdit : public QLineEdit, public TAppEditorError {
  Q_OBJECT
public:
  explicit TAppDateEdit(QWidget* parent = nullptr);

  // With time the edit shows and keeps the time as well.
  bool ShowTime() const { return FShowTime; }
  void SetShowTime(bool show);

  bool IsEmpty() const { return !FValue.isValid(); }
  // Null when empty.
  QDate Date() const { return FValue.isValid() ? FValue.date() : QDate(); }
  QDateTime DateTime() const { return FValue; }
  // A null date empties the edit; without time the time is dropped.
  void SetDate(const QDate& date);
  void SetDateTime(const QDateTime& value);
  void Clear();

  // The text of a value in the edit's format.
  QString FormatValue(const QDateTime& value) const;
  // Reads a typed text: empty gives a null value, a text that is no date
  // gives nothing.
  std::optional<QDateTime> ParseText(const QString& text) const;
  // Takes the typed text as the value; an invalid text is refused with
  // "Niepoprawna data" (a time the spring clock change skips with its own
  // message), and both the value and the typed text stay.
  bool Commit();

  void ShowPopup();
  TAppDatePopup* Popup() const { return FPopup.data(); }

Q_SIGNALS:
  void ValueChanged();
  // A typed text was taken (changed or not).
  void Accepted();

protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class TAppDatePopup;
  void SetValue(const QDateTime& value);
  // ParseText with the message of a refusal.
  std::optional<QDateTime> ReadText(const QString& text, QString& refusal) const;
  bool FShowTime = false;
  QDateTime FValue;
  QPointer<TAppDatePopup> FPopup;
};

// ---------------------------------------------------------------------------
// Numbers

// A display format of the form [","]"0"["."zeros] with an optional second
// section for negative values (its leading "-" is written before the
// number). The value is rounded to the number of zeros after the point.
QString FormatDisplayNumber(double value, const QString& displayFormat);
// Reads a number typed in the form the display format writes: an optional
// minus, the whole part with or without the display's grouping, the decimal
// comma and its digits. Anything else (a unit, a point, an exponent) is no
// number. The one reading of every number edit.
std::optional<double> ParseDisplayNumber(QStringView text, const QString& displayFormat);
// ",0." followed by `decimals` zeros, then ";-,0." and the same zeros.
QString NumberDisplayFormat(int decimals);

inline constexpr double NumberEditWideLimit = 1e15;

class TAppNumberEdit : public QLineEdit, public TAppEditorError {
  Q_OBJECT
public:
  explicit TAppNumberEdit(QWidget* parent = nullptr);

  int Decimals() const { return FDecimals; }
  void SetDecimals(int decimals);
  QString DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString& format);
  // Values outside the range are refused, never clamped.
  void SetRange(double minValue, double maxValue);

  // 0 when empty.
  double Value() const { return FHasValue ? FValue : 0.0; }
  bool HasValue() const { return FHasValue; }
  void SetValue(double value);
  void Clear();

  // Takes the typed text as the value; a text that is no number or a value
  // outside the range is refused with a message, and both the value and the
  // typed text stay.
  bool Commit();
  // What Commit takes from a text: an empty one gives no value (AHasValue
  // false); one it refuses gives false and the refusal.
  bool ReadText(const QString& text, double& value, bool& hasValue, QString& refusal) const;

Q_SIGNALS:
  void ValueChanged();
  // A typed text was taken (changed or not).
  void Accepted();

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ShowValue(bool editing);
  int FDecimals = 2;
  QString FDisplayFormat;
  double FMinValue = -NumberEditWideLimit;
  double FMaxValue = NumberEditWideLimit;
  double FValue = 0.0;
  bool FHasValue = false;
};

// ---------------------------------------------------------------------------
// Commands

// The edit of a window that keeps a command from taking the values.
struct TAppEditRefusal {
  QWidget* Editor = nullptr;
  QString Message;
  explicit operator bool() const { return Editor != nullptr; }
};

// Every number and date edit of the window's own takes the text the user
// typed into it; the first that refuses it, or that refused a text since its
// last accepted value (it shows its old value again), is the answer. A
// command calls this before it reads the values.
TAppEditRefusal CommitWindowEdits(QWidget* window);

// ---------------------------------------------------------------------------
// Combos

// The fixed list of a combo: no free text, 20 rows in the drop-down, no
// item chosen until the caller chooses one.
void PrepareFixedCombo(QComboBox* combo, const QStringList& items);

// A fixed-list combo whose list narrows to the items containing what the
// user types; only an item of the list can be chosen.
class TAppFilterCombo : public QComboBox, public TAppEditorError {
  Q_OBJECT
public:
  explicit TAppFilterCombo(QWidget* parent = nullptr);
  // Takes the typed text: an item with that text (ignoring case) is chosen;
  // anything else brings back the chosen item's text.
  bool Commit();

protected:
  void focusOutEvent(QFocusEvent* event) override;
};

// ---------------------------------------------------------------------------
// Labels

// A label that, when told to, ends a text too long for it with an
// ellipsis, the whole text in its hint while it is cut; its size hint then
// does not follow the text unless told to.
class TAppLabel : public QLabel {
  Q_OBJECT
public:
  explicit TAppLabel(QWidget* parent = nullptr);
  bool EndEllipsis() const { return FEndEllipsis; }
  void SetEndEllipsis(bool on);
  // With the ellipsis: a text too long for one line wraps at words onto up
  // to this many lines before it is cut; the label is as high as they are.
  int MaxLines() const { return FMaxLines; }
  void SetMaxLines(int lines);
  // The text as painted (elided when it does not fit).
  QString ShownText() const;
  // The hint shows the label's current text.
  bool TextHint() const { return FTextHint; }
  void SetTextHint(bool on) { FTextHint = on; }
  // With the ellipsis: the label asks for the width of its whole text and
  // gives way down to its minimum width (at least the start of the text),
  // instead of asking for its minimum width only.
  bool WholeTextWidth() const { return FWholeTextWidth; }
  void SetWholeTextWidth(bool on);
  // The painted text is cut.
  bool IsTextCut() const;
  // The ellipsis is in effect: a plain text of one paragraph on a label
  // that does not wrap.
  bool Elides() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  // The lines as painted: the text wrapped at the label's width, the last
  // line that fits ending with an ellipsis when more would follow.
  QStringList ShownLines() const;
  bool FEndEllipsis = false;
  bool FTextHint = false;
  bool FWholeTextWidth = false;
  int FMaxLines = 1;
};

// The text without its accelerator marks: "&Zapisz" is "Zapisz", "&&" one "&".
QString StripAccelerator(const QString& caption);
