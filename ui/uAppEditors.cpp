/*
 * Turns typed text into dates, numbers and list choices, and draws labels that shorten a text too
 * long for them. Date and number edits share one path: Enter or a lost focus calls Commit, which
 * reads the text through ReadText and either passes the result on and signals Accepted, or keeps
 * the text through Refuse with its message as the last error. CommitWindowEdits runs that Commit
 * over the modified edits of a window and reports the first message. The date popup writes back
 * through the edit's SetValue, so picked and typed dates are cut and signalled alike. The filter
 * combo accepts only the text of a whole item. The labels base size, painting and hint on one
 * test, Elides.
 */
#include "uAppEditors.h"

#include "uAppFormat.h"
#include "uAppText.h"
#include "uAppWindowServices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QTimeEdit>
#include <QToolTip>

#include <cmath>

namespace {

// Both formats are read from the settings at each call, so parsing and display follow the same
// current pattern.
QString DateFormat() { return AppFormatSettings().ShortDateFormat; }
QString TimeFormat() { return AppFormatSettings().ShortTimeFormat; }

// One section of a display format taken apart: "-,0.00" gives the prefix "-", grouping on and two
// decimals.
struct TNumberSection {
  QString Prefix;
  bool Grouping = false;
  int Decimals = 0;
};

// The prefix is everything before the first 0, #, comma or point. Only zeros directly after the
// point count as decimals, so "0.00" gives 2 and "0.##" gives 0; a section without a point has
// none.
TNumberSection ParseSection(const QString& section) {
  TNumberSection result;
  qsizetype i = 0;
  while (i < section.size() && section[i] != QLatin1Char('0') && section[i] != QLatin1Char('#') &&
         section[i] != QLatin1Char(',') && section[i] != QLatin1Char('.'))
    result.Prefix += section[i++];
  const qsizetype point = section.indexOf(QLatin1Char('.'), i);
  // A length of -1 takes the rest of the section when there is no point.
  const QString integral = section.mid(i, point < 0 ? -1 : point - i);
  result.Grouping = integral.contains(QLatin1Char(','));
  if (point >= 0)
    for (qsizetype j = point + 1; j < section.size() && section[j] == QLatin1Char('0'); ++j)
      ++result.Decimals;
  return result;
}

// The arrow of a drop-down as the style draws it for combo boxes.
QIcon DropDownIcon(QWidget* widget) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QStyleOption option;
  option.initFrom(widget);
  // The margins leave the arrow 10 by 8 pixels in the middle of the 16 by 16 pixmap.
  option.rect = pixmap.rect().adjusted(3, 4, -3, -4);
  option.state |= QStyle::State_Enabled;
  widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
  // Painting has to end before the pixmap is copied into the icon.
  painter.end();
  return QIcon(pixmap);
}

} // namespace

namespace {

// Filled in code: setText leaves the edit unmodified, typing does not.
void HomeIfFilledInCode(QLineEdit* edit) {
  // setText leaves the cursor at the end, which scrolls a long text to its tail; position 0 brings
  // the beginning back. An edit with the focus is left alone so that the user's cursor does not
  // jump.
  if (!edit->isModified() && !edit->hasFocus() && edit->cursorPosition() != 0)
    edit->setCursorPosition(0);
}

} // namespace

// May be called repeatedly on the same window: the property marks the edits already connected, so
// each gets one connection, while its present text is moved to the start on every call. Edits
// created after a call need another one.
void ShowTextStarts(QWidget* root) {
  static const char* const Hooked = "wastrixTextStartHooked";
  for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
    if (!edit->property(Hooked).toBool()) {
      edit->setProperty(Hooked, true);
      QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { HomeIfFilledInCode(edit); });
    }
    HomeIfFilledInCode(edit);
  }
}

QString AppEditorText(TAppEditorText text) {
  switch (text) {
  case etClear: return QStringLiteral("Wyczyść");
  case etNow: return QStringLiteral("Teraz");
  case etToday: return QStringLiteral("Dziś");
  case etCancel: return QStringLiteral("Anuluj");
  case etInvalidDate: return QStringLiteral("Niepoprawna data");
  case etNoData: return QStringLiteral("<Brak danych>");
  }
  // Reached only by a value outside the enumeration.
  return QString();
}

// The modified flag matters to CommitTyped, which calls Commit only on a modified edit: without it
// a refused text would not be read again when the window's edits are taken.
void TAppEditorError::Refuse(QLineEdit* editor, const QString& text) {
  // What was typed stays, selected, so that the user mends it rather than
  // types it all again; it is still input to be taken.
  editor->selectAll();
  editor->setModified(true);
  ShowError(editor, text);
}

void TAppEditorError::ShowError(QWidget* editor, const QString& text) {
  // The message is kept even when no hint can be shown, because CommitTyped treats a non-empty
  // last error as a refusal.
  FLastError = text;
  // A hidden edit (its window going, its tab page not shown) has no place
  // for a hint; the message still reaches the status line.
  if (editor && editor->isVisible())
    QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), text, editor);
}

// ---------------------------------------------------------------------------

TAppDatePopup::TAppDatePopup(TAppDateEdit* edit) : QFrame(edit, Qt::Popup), FEdit(edit) {
  setObjectName(QStringLiteral("popDate"));
  // Closing destroys the popup, so each opening builds a new one from the edit's current value and
  // ShowTime.
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(4, 4, 4, 4);
  FCalendar = new QCalendarWidget(this);
  FCalendar->setObjectName(QStringLiteral("calDate"));
  FCalendar->setLocale(QLocale(QLocale::Polish, QLocale::Poland));
  FCalendar->setFirstDayOfWeek(Qt::Monday);
  FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // ShowPopup commits the typed text before it creates the popup, so this is what the user typed,
  // or the last accepted value if the text was refused. An edit without a value opens at today and
  // 0:00.
  const QDateTime value = edit->DateTime();
  FCalendar->setSelectedDate(value.isValid() ? value.date() : QDate::currentDate());
  box->addWidget(FCalendar);

  FTime = new QTimeEdit(this);
  FTime->setObjectName(QStringLiteral("edtTime"));
  FTime->setDisplayFormat(TimeFormat());
  FTime->setTime(value.isValid() ? value.time() : QTime(0, 0));
  FTime->setVisible(edit->ShowTime());
  box->addWidget(FTime);

  auto* row = new QHBoxLayout;
  box->addLayout(row);
  const auto button = [&](TAppEditorText text, const char* name) {
    auto* b = new QPushButton(AppEditorText(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  FToday = button(etToday, "btnToday");
  FNow = button(etNow, "btnNow");
  FClear = button(etClear, "btnClear");
  FOk = new QPushButton(QStringLiteral("OK"), this);
  FOk->setObjectName(QStringLiteral("btnOk"));
  row->addWidget(FOk);
  FCancel = button(etCancel, "btnCancel");
  // Without time a click on a day already chooses and closes, so OK and Cancel are not needed and
  // Now would say no more than Today.
  const bool withTime = edit->ShowTime();
  FNow->setVisible(withTime);
  FOk->setVisible(withTime);
  FCancel->setVisible(withTime);

  // The one way a choice reaches the edit; an invalid QDateTime, as Clear passes, empties it.
  const auto choose = [this](const QDateTime& chosen) {
    FEdit->SetValue(chosen);
    close();
  };
  // Day and time come from separate controls and may each be valid while together they name an
  // hour skipped by the clock change, so the combination is checked before it is chosen.
  const auto chooseDay = [this, choose](QDate date, QTime time) {
    const QDateTime chosen(date, time);
    if (!chosen.isValid()) {
      // The popup stays open for another time; the edit keeps its value.
      QToolTip::showText(FTime->mapToGlobal(QPoint(0, FTime->height())), SkippedHourText(), FTime);
      return;
    }
    choose(chosen);
  };
  // Today changes only the day: with 14:30 in the time field the result is today at 14:30, while
  // Now takes the day and the time from the clock.
  connect(FToday, &QPushButton::clicked, this, Guarded([=, this] {
            chooseDay(QDate::currentDate(), FEdit->ShowTime() ? FTime->time() : QTime(0, 0));
          }));
  connect(FNow, &QPushButton::clicked, this, Guarded([=] { choose(QDateTime::currentDateTime()); }));
  connect(FClear, &QPushButton::clicked, this, Guarded([=] { choose(QDateTime()); }));
  connect(FOk, &QPushButton::clicked, this,
          Guarded([=, this] { chooseDay(FCalendar->selectedDate(), FTime->time()); }));
  connect(FCancel, &QPushButton::clicked, this, Guarded([this] { close(); }));
  // Enter or a double click on a day chooses it at once, in both modes; with time shown, the time
  // field is taken along.
  connect(FCalendar, &QCalendarWidget::activated, this, Guarded([=, this](QDate date) {
            chooseDay(date, FEdit->ShowTime() ? FTime->time() : QTime(0, 0));
          }));
  connect(FCalendar, &QCalendarWidget::clicked, this, Guarded([=, this](QDate date) {
            // Without time a click chooses; with time OK does.
            if (!FEdit->ShowTime())
              chooseDay(date, QTime(0, 0));
          }));
}

TAppDateEdit::TAppDateEdit(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("edtDate"));
  QAction* drop = addAction(DropDownIcon(this), QLineEdit::TrailingPosition);
  drop->setObjectName(QStringLiteral("actDropDown"));
  connect(drop, &QAction::triggered, this, Guarded([this] { ShowPopup(); }));
  connect(this, &QLineEdit::returnPressed, this, Guarded([this] { Commit(); }));
}

// Turning the time off cuts the value to midnight, so 14:30 becomes 0:00 and does not return when
// time is shown again. The field is written directly, without ValueChanged.
void TAppDateEdit::SetShowTime(bool show) {
  if (FShowTime == show)
    return;
  FShowTime = show;
  QDateTime value = FValue;
  if (!show && value.isValid())
    value.setTime(QTime(0, 0));
  FValue = value;
  setText(FormatValue(FValue));
}

void TAppDateEdit::SetDate(const QDate& date) {
  SetValue(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime());
}

void TAppDateEdit::SetDateTime(const QDateTime& value) { SetValue(value); }

void TAppDateEdit::Clear() { SetValue(QDateTime()); }

// Every new value but the cut in SetShowTime passes here: 14:37:52 is kept as 14:37 with time
// shown and as 0:00 without. Any invalid value becomes the plain empty one.
void TAppDateEdit::SetValue(const QDateTime& value) {
  QDateTime kept = value.isValid() ? value : QDateTime();
  if (kept.isValid()) {
    // Whole minutes are what the edit shows; without time only the day.
    const QTime time = FShowTime ? QTime(kept.time().hour(), kept.time().minute()) : QTime(0, 0);
    kept = QDateTime(kept.date(), time);
  }
  ClearError();
  // The text is put right before the test for an unchanged value: a date typed in another accepted
  // form may equal the kept one and must still appear in the display format.
  const QString text = FormatValue(kept);
  if (this->text() != text)
    setText(text);
  if (kept == FValue && kept.isValid() == FValue.isValid())
    return;
  // The field is set before the signal, so that a handler asking the edit gets the new value.
  FValue = kept;
  Q_EMIT ValueChanged();
}

QString TAppDateEdit::FormatValue(const QDateTime& value) const {
  if (!value.isValid())
    return QString();
  if (!FShowTime)
    return value.date().toString(DateFormat());
  return value.toString(DateFormat() + QLatin1Char(' ') + TimeFormat());
}

// Reads a text by the rules of Commit without touching the edit. No result means refused, an
// invalid QDateTime means empty, and a valid one is the date read.
std::optional<QDateTime> TAppDateEdit::ParseText(const QString& text) const {
  QString refusal;
  return ReadText(text, refusal);
}

QString SkippedHourText() {
  return QStringLiteral("Taka godzina nie istnieje - o tej porze zmieniono czas na letni.");
}

std::optional<QDateTime> TAppDateEdit::ReadText(const QString& text, QString& refusal) const {
  // Preset for every early return below and replaced only for a skipped hour; it means something
  // only when the function returns nullopt.
  refusal = AppEditorText(etInvalidDate);
  // Runs of blanks shrink to one, so the first blank parts date from time: "5.3.2024   14:05"
  // gives "5.3.2024" and "14:05". A short date format that itself contains a blank would not fit
  // this split.
  const QString trimmed = TrimText(text).simplified();
  if (trimmed.isEmpty())
    return QDateTime();
  const QString datePart = trimmed.section(QLatin1Char(' '), 0, 0);
  const QString timePart = trimmed.section(QLatin1Char(' '), 1);
  QDate date;
  // The display format is tried first and so decides a text that several formats could read.
  for (const QString& format : {DateFormat(), QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd")}) {
    date = QDate::fromString(datePart, format);
    if (date.isValid())
      break;
  }
  if (!date.isValid())
    return std::nullopt;
  QTime time(0, 0);
  if (!timePart.isEmpty()) {
    // A time typed where none is shown is refused rather than silently dropped.
    if (!FShowTime)
      return std::nullopt;
    time = QTime();
    // Seconds may be typed, but SetValue cuts them off when the value is taken.
    for (const QString& format : {TimeFormat(), QStringLiteral("H:mm"), QStringLiteral("H:mm:ss")}) {
      time = QTime::fromString(timePart, format);
      if (time.isValid())
        break;
    }
    if (!time.isValid())
      return std::nullopt;
  }
  // The hour the clock skips in spring is no time at all; the repeated
  // autumn hour is taken as the local time gives it.
  const QDateTime value(date, time);
  if (!value.isValid()) {
    refusal = SkippedHourText();
    return std::nullopt;
  }
  return value;
}

// On refusal the value stays as it was and Accepted is not sent. On success Accepted is sent even
// for an unchanged value, whereas ValueChanged comes only with a different one. The modified flag
// is cleared here because SetValue calls setText only when the text differs.
bool TAppDateEdit::Commit() {
  QString refusal;
  const std::optional<QDateTime> parsed = ReadText(text(), refusal);
  if (!parsed) {
    Refuse(this, refusal);
    return false;
  }
  SetValue(*parsed);
  // What the edit shows now is its value, nothing typed is left to take.
  setModified(false);
  Q_EMIT Accepted();
  return true;
}

// The order counts: Commit must come before the popup is built, since its constructor reads the
// edit's value. A refused text does not stop the popup; a choice made there replaces it and clears
// the error.
void TAppDateEdit::ShowPopup() {
  if (FPopup)
    FPopup->close();
  Commit();
  auto* popup = new TAppDatePopup(this);
  FPopup = popup;
  popup->adjustSize();
  popup->move(mapToGlobal(QPoint(0, height())));
  popup->show();
  // Focus goes to the calendar so that the keyboard can move through the days at once.
  popup->Calendar()->setFocus();
}

void TAppDateEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Losing the focus to a popup is not leaving the edit, so the text is not taken yet.
  if (event->reason() != Qt::PopupFocusReason)
    RunGuarded([&] { Commit(); });
}

void TAppDateEdit::keyPressEvent(QKeyEvent* event) {
  // The same keys that open a combo box.
  if (event->key() == Qt::Key_F4 ||
      (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
    RunGuarded([&] { ShowPopup(); });
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

QString NumberDisplayFormat(int decimals) {
  // Two decimals give ",0.00;-,0.00". For none the point stays with no zeros after it, which
  // ParseSection reads as 0 decimals.
  const QString zeros(std::max(0, decimals), QLatin1Char('0'));
  return QStringLiteral(",0.") + zeros + QStringLiteral(";-,0.") + zeros;
}

// Checks the text against the settings' separators and rebuilds it with a point and no grouping
// for ParseMachineNumber. With a blank as group mark and a decimal comma, "1 234,50" becomes
// "1234.50". Only the first section of the format is consulted, and only for whether grouping is
// allowed. The number of fraction digits is not limited here; ReadText rounds.
std::optional<double> ParseDisplayNumber(QStringView text, const QString& displayFormat) {
  const QString typed = TrimText(text);
  const TNumberSection shown = ParseSection(displayFormat.section(QLatin1Char(';'), 0, 0));
  const TFormatSettings& settings = AppFormatSettings();
  qsizetype i = 0;
  QByteArray machine;
  if (i < typed.size() && typed[i] == QLatin1Char('-')) {
    machine.append('-');
    ++i;
  }
  // The whole part: digits, grouped by threes as the display groups them
  // (its separator or a blank typed for it) or not grouped at all.
  const auto isGroupMark = [&](QChar c) {
    return c == settings.ThousandSeparator || c == QChar(0x202F) || c == QLatin1Char(' ');
  };
  // `run` counts the digits since the last group mark, `groups` the marks passed.
  int run = 0;
  int groups = 0;
  for (; i < typed.size(); ++i) {
    const QChar c = typed[i];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      machine.append(static_cast<char>(c.unicode()));
      ++run;
    } else if (isGroupMark(c) && shown.Grouping && run > 0) {
      // The first group may have one to three digits, every later one exactly three: "1234 567"
      // stops here with a run of 4.
      if (groups == 0 ? run > 3 : run != 3)
        return std::nullopt;
      ++groups;
      run = 0;
    } else {
      break;
    }
  }
  // The last group has no mark after it and is checked here: "12 34" fails with a run of 2, and
  // ",5" fails because at least one whole digit is required.
  if (run == 0 || (groups > 0 && run != 3))
    return std::nullopt;
  // The fraction after the decimal comma.
  if (i < typed.size() && typed[i] == settings.DecimalSeparator) {
    ++i;
    machine.append('.');
    int digits = 0;
    for (; i < typed.size() && typed[i] >= QLatin1Char('0') && typed[i] <= QLatin1Char('9'); ++i, ++digits)
      machine.append(static_cast<char>(typed[i].unicode()));
    // A decimal separator with nothing after it, as in "12,", is refused.
    if (digits == 0)
      return std::nullopt;
  }
  // Anything left over, such as a letter or a second separator, makes the whole text invalid.
  if (i != typed.size())
    return std::nullopt;
  return ParseMachineNumber(QString::fromLatin1(machine));
}

QString FormatDisplayNumber(double value, const QString& displayFormat) {
  const QStringList sections = displayFormat.split(QLatin1Char(';'));
  const TNumberSection positive = ParseSection(sections.value(0));
  // The rounded value picks the section, so -0.004 at two decimals counts as zero and takes the
  // positive one.
  const double rounded = RoundHalfEven(value, positive.Decimals);
  if (rounded < 0 && sections.size() > 1) {
    const TNumberSection negative = ParseSection(sections[1]);
    // The sign comes from the section's prefix, hence the negated value: -5 under "-,0.00" is "-"
    // followed by the formatted 5.
    return negative.Prefix + FormatFixed(-value, negative.Decimals, negative.Grouping);
  }
  return positive.Prefix + FormatFixed(value, positive.Decimals, positive.Grouping);
}

TAppNumberEdit::TAppNumberEdit(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("edtNumber"));
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FDisplayFormat = NumberDisplayFormat(FDecimals);
  connect(this, &QLineEdit::returnPressed, this, Guarded([this] { Commit(); }));
}

void TAppNumberEdit::SetDecimals(int decimals) {
  // The number of decimals is held between 0 and 15. It governs the text while editing and the
  // rounding of typed input; the display format is set separately.
  FDecimals = std::clamp(decimals, 0, 15);
  ShowValue(hasFocus());
}

void TAppNumberEdit::SetDisplayFormat(const QString& format) {
  // The format also affects input: group marks are accepted in typed text only if its first
  // section has a comma.
  FDisplayFormat = format;
  ShowValue(hasFocus());
}

void TAppNumberEdit::SetRange(double minValue, double maxValue) {
  // The limits may come in either order. They are applied when typed text is read; a value set
  // from code is not checked against them.
  FMinValue = std::min(minValue, maxValue);
  FMaxValue = std::max(minValue, maxValue);
}

void TAppNumberEdit::SetValue(double value) {
  ClearError();
  // Having had no value counts as a change by itself: Clear stores 0.0, so setting 0 on an empty
  // edit would otherwise pass unnoticed.
  const bool changed = !FHasValue || FValue != value;
  FValue = value;
  // An infinity or NaN leaves the edit without a value, shown as empty text.
  FHasValue = std::isfinite(value);
  ShowValue(hasFocus());
  if (changed)
    Q_EMIT ValueChanged();
}

void TAppNumberEdit::Clear() {
  ClearError();
  const bool changed = FHasValue;
  FHasValue = false;
  FValue = 0.0;
  ShowValue(hasFocus());
  if (changed)
    Q_EMIT ValueChanged();
}

// While editing, 1234.5 at two decimals appears without grouping or prefix; otherwise the display
// format applies. An equal text is not set again, because setText would move the cursor and drop
// the undo history.
void TAppNumberEdit::ShowValue(bool editing) {
  QString text;
  if (FHasValue)
    text = editing ? FormatFixed(FValue, FDecimals, false) : FormatDisplayNumber(FValue, FDisplayFormat);
  if (this->text() != text)
    setText(text);
}

// Returns false only for a refusal. Empty text is accepted with hasValue false and skips the range
// check, so an edit can be emptied even when 0 lies outside its range.
bool TAppNumberEdit::ReadText(const QString& text, double& value, bool& hasValue, QString& refusal) const {
  value = 0.0;
  hasValue = false;
  const QString typed = TrimText(text);
  if (typed.isEmpty())
    return true;
  const std::optional<double> parsed = ParseDisplayNumber(typed, FDisplayFormat);
  if (!parsed || !std::isfinite(*parsed)) {
    refusal = QStringLiteral("Niepoprawna liczba");
    return false;
  }
  // Rounding precedes the range check: with a maximum of 10 and two decimals, 10.004 becomes 10.00
  // and passes.
  value = RoundHalfEven(*parsed, FDecimals);
  if (value < FMinValue || value > FMaxValue) {
    refusal = QStringLiteral("Wartość musi mieścić się w zakresie od %1 do %2.")
                  .arg(FormatFixed(FMinValue, FDecimals, true), FormatFixed(FMaxValue, FDecimals, true));
    return false;
  }
  hasValue = true;
  return true;
}

bool TAppNumberEdit::Commit() {
  double value = 0.0;
  bool hasValue = false;
  QString refusal;
  if (!ReadText(text(), value, hasValue, refusal)) {
    Refuse(this, refusal);
    return false;
  }
  // Empty text goes to Clear rather than SetValue, which would store a real 0.
  if (!hasValue) {
    Clear();
    setModified(false);
    Q_EMIT Accepted();
    return true;
  }
  SetValue(value);
  // What the edit shows now is its value, nothing typed is left to take.
  setModified(false);
  Q_EMIT Accepted();
  return true;
}

void TAppNumberEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A refused text waits for the user to mend it.
  if (LastError().isEmpty())
    RunGuarded([&] { ShowValue(true); });
}

void TAppNumberEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  RunGuarded([&] {
    // The display form is shown only after an accepted text; after a refusal it would overwrite
    // what the user has to mend.
    if (Commit())
      ShowValue(false);
  });
}

void TAppNumberEdit::keyPressEvent(QKeyEvent* event) {
  // The numeric pad's separator types the decimal comma.
  if ((event->modifiers() & Qt::KeypadModifier) && event->key() == Qt::Key_Period) {
    insert(QString(AppFormatSettings().DecimalSeparator));
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

namespace {

// A typed text is taken only where the user typed one: the shown text of an
// edit left alone is its value in the display format, not input.
template <class T> bool CommitTyped(T* edit) {
  if (edit->isModified() && !edit->Commit())
    return false;
  // An unmodified edit can still carry an error set through ShowError alone, and that counts as a
  // refusal too.
  return edit->LastError().isEmpty();
}

} // namespace

// Disabled and read-only edits are passed over, as are line edits that are neither number nor date
// edits. The result stays empty when no edit refused; otherwise it names the edit and its message.
TAppEditRefusal CommitWindowEdits(QWidget* window) {
  TAppEditRefusal refusal;
  for (QLineEdit* edit : WindowWidgets<QLineEdit>(window)) {
    if (!edit->isEnabled() || edit->isReadOnly())
      continue;
    QString message;
    if (auto* number = qobject_cast<TAppNumberEdit*>(edit)) {
      if (!CommitTyped(number))
        message = number->LastError();
    } else if (auto* date = qobject_cast<TAppDateEdit*>(edit)) {
      if (!CommitTyped(date))
        message = date->LastError();
    } else {
      continue;
    }
    // Every edit takes its text; the first refusal is the one reported.
    if (!message.isEmpty() && !refusal)
      refusal = TAppEditRefusal{edit, message};
  }
  return refusal;
}

// ---------------------------------------------------------------------------

void PrepareFixedCombo(QComboBox* combo, const QStringList& items) {
  if (!combo)
    return;
  combo->setMaxVisibleItems(20);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->addItems(items);
  // Adding items to an empty combo box selects the first one; this takes the selection back so
  // that the user has to choose.
  combo->setCurrentIndex(-1);
}

TAppFilterCombo::TAppFilterCombo(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("cmbFilter"));
  // Editable must come first: without a line edit setCompleter has no effect and lineEdit() is
  // null.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // The completer works on the combo's own model, so items added to it later are offered as well.
  auto* completer = new QCompleter(model(), this);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setMaxVisibleItems(20);
  setCompleter(completer);
  connect(completer, qOverload<const QString&>(&QCompleter::activated), this,
          Guarded([this](const QString& text) { setCurrentIndex(findText(text, Qt::MatchFixedString)); }));
  if (QLineEdit* edit = lineEdit())
    connect(edit, &QLineEdit::returnPressed, this, Guarded([this] { Commit(); }));
}

// The whole text must match an item, ignoring case. With "Alpha" current, "alpha" is accepted and
// rewritten as "Alpha", while "alp" is replaced by "Alpha" and gives false. Blank text gives true,
// but the current item stays chosen and its text returns.
bool TAppFilterCombo::Commit() {
  const QString typed = lineEdit() ? TrimText(lineEdit()->text()) : QString();
  const int index = typed.isEmpty() ? -1 : findText(typed, Qt::MatchFixedString);
  if (index >= 0) {
    ClearError();
    if (currentIndex() != index)
      setCurrentIndex(index);
    else if (lineEdit()->text() != itemText(index))
      lineEdit()->setText(itemText(index));
    return true;
  }
  // Only an item of the list can be chosen.
  if (lineEdit())
    lineEdit()->setText(currentIndex() >= 0 ? itemText(currentIndex()) : QString());
  return typed.isEmpty();
}

void TAppFilterCombo::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason)
    RunGuarded([&] { Commit(); });
}

// ---------------------------------------------------------------------------

TAppLabel::TAppLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void TAppLabel::SetEndEllipsis(bool on) {
  if (FEndEllipsis == on)
    return;
  FEndEllipsis = on;
  // The size hints depend on this setting, so the layout has to ask for them again.
  updateGeometry();
  update();
}

void TAppLabel::SetMaxLines(int lines) {
  lines = std::max(1, lines);
  if (FMaxLines == lines)
    return;
  FMaxLines = lines;
  updateGeometry();
  update();
}

// A text that fits is returned whole, and with one line allowed it is elided at once. Otherwise it
// is wrapped up to the line limit, and the last permitted line takes everything that remains,
// elided. Wrapped lines keep their trailing blanks, which lets ShownText join them without a
// separator.
QStringList TAppLabel::ShownLines() const {
  const int width = contentsRect().width();
  const QFontMetrics metrics = fontMetrics();
  const QString all = text();
  if (QFontMetricsF(font()).horizontalAdvance(all) <= width)
    return {all};
  if (FMaxLines < 2)
    return {metrics.elidedText(all, Qt::ElideRight, width)};
  QStringList lines;
  QTextLayout layout(all, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the line's start and length are read and before the next line
    // is created, as it decides where the line breaks.
    line.setLineWidth(width);
    if (lines.size() == FMaxLines - 1) {
      // The last line holds the rest, cut when it is too long.
      lines.append(metrics.elidedText(all.mid(line.textStart()), Qt::ElideRight, width));
      break;
    }
    lines.append(all.mid(line.textStart(), line.textLength()));
  }
  layout.endLayout();
  return lines;
}

QString TAppLabel::ShownText() const {
  if (!Elides())
    return text();
  return ShownLines().join(QString());
}

void TAppLabel::SetWholeTextWidth(bool on) {
  if (FWholeTextWidth == on)
    return;
  FWholeTextWidth = on;
  updateGeometry();
}

// Decides whether this class or QLabel handles the text; the size hints, painting and IsTextCut
// all ask it and so stay in agreement. Rich text, word wrap and explicit line breaks are left to
// QLabel.
bool TAppLabel::Elides() const {
  return FEndEllipsis && !wordWrap() && textFormat() == Qt::PlainText && !text().contains(QLatin1Char('\n'));
}

bool TAppLabel::IsTextCut() const {
  if (Elides()) {
    const QStringList lines = ShownLines();
    // The ellipsis at the end is the sign of a cut, so a text that ends with one itself is not
    // reported as cut.
    return !lines.isEmpty() && lines.back().endsWith(QChar(0x2026)) && !text().endsWith(QChar(0x2026));
  }
  // A plain label is cut by its width alone.
  return !wordWrap() && !text().isEmpty() && textFormat() == Qt::PlainText &&
         fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize TAppLabel::sizeHint() const {
  if (!Elides())
    return QLabel::sizeHint();
  const QMargins m = contentsMargins();
  const QFontMetrics metrics = fontMetrics();
  // Room is reserved for the full number of lines, even when the text needs fewer, so the height
  // does not change with the text.
  const int height = metrics.height() + (FMaxLines - 1) * metrics.lineSpacing();
  int width = minimumWidth();
  // Rounded up because ShownLines compares the fractional width: a text 80.3 pixels wide would be
  // elided in 80 but fits in 81.
  if (FWholeTextWidth)
    width = std::max(width, static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))));
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize TAppLabel::minimumSizeHint() const {
  if (!Elides())
    return QLabel::minimumSizeHint();
  if (!FWholeTextWidth)
    return sizeHint();
  // At least the first letters before the ellipsis.
  const QFontMetrics metrics = fontMetrics();
  const QString all = text();
  // The smaller of the two widths: a text as short as "Ok" needs only its own width, not room for
  // an ellipsis as well.
  const int start =
      std::min(metrics.horizontalAdvance(all), metrics.horizontalAdvance(all.left(3) + QChar(0x2026)));
  const QMargins m = contentsMargins();
  return QSize(std::max(minimumWidth(), start) + m.left() + m.right(), sizeHint().height());
}

bool TAppLabel::event(QEvent* event) {
  // A cut text is shown whole in the hint, unless the label has a hint of
  // its own.
  if (event->type() == QEvent::ToolTip && (FTextHint || (toolTip().isEmpty() && IsTextCut()))) {
    RunGuarded([&] {
      const auto* help = static_cast<QHelpEvent*>(event);
      if (text().isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), text(), this);
    });
    return true;
  }
  return QLabel::event(event);
}

void TAppLabel::paintEvent(QPaintEvent* event) {
  if (!Elides()) {
    QLabel::paintEvent(event);
    return;
  }
  RunGuarded([&] {
    QPainter painter(this);
    // The active colour is used in inactive windows too; only a disabled label looks different.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QStringList lines = ShownLines();
    if (lines.size() < 2) {
      painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, lines.value(0));
      return;
    }
    // Wrapped lines stand one under the other, the block placed as one text.
    const QFontMetrics metrics = fontMetrics();
    const QRect area = contentsRect();
    const int height = metrics.height() + (static_cast<int>(lines.size()) - 1) * metrics.lineSpacing();
    // Top alignment is the starting case. Centred, a block 36 pixels high in an area of 50 begins
    // 7 pixels down.
    int top = area.top();
    if (alignment() & Qt::AlignVCenter)
      top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
      top += area.height() - height;
    // Each line is trimmed because the blank left at a wrap would shift centred or right-aligned
    // text.
    for (const QString& line : lines) {
      const QRect row(area.left(), top, area.width(), metrics.height());
      painter.drawText(row,
                       static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                           Qt::TextSingleLine,
                       line.trimmed());
      top += metrics.lineSpacing();
    }
  });
}

// ---------------------------------------------------------------------------

QString StripAccelerator(const QString& caption) {
  // A single & is dropped and the character after it is copied unread, so "&&" yields one &:
  // "&Save && exit" becomes "Save & exit". An & at the very end disappears.
  QString result;
  result.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) {
      result += caption[i];
    } else if (i + 1 < caption.size()) {
      result += caption[i + 1];
      ++i;
    }
  }
  return result;
}
