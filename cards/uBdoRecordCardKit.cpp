/*
 * Builds the texts, grid columns, command checks and reload flow that the record card windows
 * share. Masses are summed as whole ten-thousandths (ticks) and turned into text only for display.
 * Delete and print commands run their refusals and questions first and reach the register inside
 * RunBdoCall. The list base leaves the loading of cards to LoadCards of the derived class and
 * works around it: the year box, the year shown and a one-time lead text before the count must
 * agree both after a load that succeeds and after one that fails.
 */
#include "uBdoRecordCardKit.h"

#include "uAppEditors.h"
#include "uAppLayout.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uBdoQuestions.h"
#include "uBdoWindowChecks.h"
#include "uBdoYears.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>
#include <utility>

// ---------------------------------------------------------------------------
// Masses and sums

qint64 BdoMassTicks(double AMass) {
  // RoundBdoMass leaves the nearest double of a 4-decimal value, so scaling
  // it lands within a hair of a whole number.
  return std::llround(RoundBdoMass(AMass) * 10000.0);
}

// A failed load hides the count and total, since the cleared list would read as a true zero.
// Otherwise the notes go in brackets before the closing full stop: a text ending "1,2500 Mg." with
// a capped list becomes "1,2500 Mg (niepełna lista).". ASumText must therefore end with a full
// stop, because its last character is cut off.
QString BdoEntrySumText(const QString& ASumText, int ACount, qint64 ATicks, bool AFailed, bool ACapped,
                        int AUnknown) {
  if (AFailed)
    return QStringLiteral("Nie pobrano wpisów - odśwież.");
  const QString text = ASumText.arg(ACount).arg(FormatBdoMassTicks(ATicks));
  QStringList notes;
  if (ACapped)
    notes << QStringLiteral("niepełna lista");
  // ACount still includes these entries while the total leaves their mass out, so the note
  // explains why the two do not match.
  if (AUnknown > 0)
    notes << QStringLiteral("nie wliczono wpisów o nieznanej masie: %1").arg(AUnknown);
  return notes.isEmpty() ? text
                         : text.chopped(1) + QStringLiteral(" (%1).").arg(notes.join(QStringLiteral("; ")));
}

// Gives an empty string when no page is capped, so a caller can test the result for emptiness
// instead of the list.
QString BdoCappedEntriesWarning(const QStringList& APages) {
  if (APages.isEmpty())
    return QString();
  QStringList quoted;
  for (const QString& page : APages)
    quoted << QStringLiteral("„%1”").arg(page);
  return QStringLiteral("Wyświetlono tylko pierwsze wpisy karty (%1) - lista jest niepełna.")
      .arg(quoted.join(QStringLiteral(", ")));
}

// The sign is split off first because integer division would lose it for small values: -5 gives
// whole part 0 and remainder 5, shown as "-0,0005 Mg". The remainder is padded to four digits, so
// 10050 reads "1,0050 Mg" and not "1,50 Mg".
QString FormatBdoMassTicks(qint64 ATicks) {
  const qint64 whole = ATicks < 0 ? -ATicks : ATicks;
  return QStringLiteral("%1%2,%3 Mg")
      .arg(ATicks < 0 ? QStringLiteral("-") : QString())
      .arg(whole / 10000)
      .arg(whole % 10000, 4, 10, QLatin1Char('0'));
}

int AddBdoMassColumn(TAppGridView* AView, const QString& ACaption, int AWidth) {
  const int column = TAppCodeForm::AddGridColumn(AView, ACaption, TAppValueType::Float, AWidth, false);
  TAppCodeForm::SetGridColumnFormat(AView, column, QStringLiteral("0.0000"));
  return column;
}

// ---------------------------------------------------------------------------
// Columns

int AddBdoListColumn(TAppGridView* AView, const char16_t* ACaption, TBdoColumnKind AKind, int AWidth) {
  const QString caption = QString::fromUtf16(ACaption);
  switch (AKind) {
  case TBdoColumnKind::Mass: return AddBdoMassColumn(AView, caption, AWidth);
  case TBdoColumnKind::Date: return TAppCodeForm::AddGridDateColumn(AView, caption, AWidth);
  case TBdoColumnKind::DateTime: return TAppCodeForm::AddGridDateTimeColumn(AView, caption, AWidth);
  case TBdoColumnKind::Text: break;
  }
  // Text columns leave the switch by break and end here, so the function returns a column index
  // for a kind outside the enum too.
  return TAppCodeForm::AddGridColumn(AView, caption, TAppValueType::String, AWidth, false);
}

// The type held by the variant picks the setter, not the kind of the column, so a column's Value
// function must return a QDate or QDateTime for a date cell. An invalid variant, such as
// BdoMassCell gives for an unknown mass, takes the default branch.
void SetBdoListCell(TAppGridView* AView, int ARow, int AColumn, const QVariant& AValue) {
  switch (AValue.typeId()) {
  case QMetaType::QDate: TAppCodeForm::SetGridDate(AView, ARow, AColumn, AValue.toDate()); break;
  case QMetaType::QDateTime: TAppCodeForm::SetGridDate(AView, ARow, AColumn, AValue.toDateTime()); break;
  default: TAppCodeForm::SetGridValue(AView, ARow, AColumn, AValue); break;
  }
}

// An unknown mass becomes an invalid variant rather than 0, which would look like a weighed zero.
QVariant BdoMassCell(const std::optional<double>& AMass) { return AMass ? QVariant(*AMass) : QVariant(); }

QString BdoMassText(const std::optional<double>& AMass) {
  return AMass ? FormatBdoMass(*AMass, true) : QStringLiteral("masa nieznana");
}

QString BdoEntryDeleteQuestion(const char16_t* AName, const QString& AFirst,
                               const std::optional<double>& AMass) {
  // The three texts go into one arg call, which replaces the markers in a single pass; a "%2"
  // inside AFirst is left as it is.
  return QStringLiteral("Usunąć wpis „%1” (%2, %3)?")
      .arg(QString::fromUtf16(AName), AFirst, BdoMassText(AMass));
}

// ---------------------------------------------------------------------------
// The window's parts

TAppGrid* AddBdoCardGrid(TAppCodeForm* AForm, TAppLayoutGroup* ARow, TAppGridView*& AView,
                         int ADescriptionWidth) {
  TAppGrid* grid = AForm->AddGrid(ARow, AView, 200);
  // In the order of TBdoCardGridColumn.
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Numer karty"), TAppValueType::String, 150, false);
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Kod odpadu"), TAppValueType::String, 90, false);
  // The window's own columns are added after this one and FillCardRow writes them from bcgOwn on,
  // so a column inserted here needs the enum changed with it.
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Rodzaj odpadu"), TAppValueType::String,
                              ADescriptionWidth, false);
  return grid;
}

TAppLayoutGroup* AddBdoEntryTabs(TAppCodeForm* AForm, TAppLayoutGroup* ARow) {
  TAppLayoutGroup* tabs = AForm->AddGroup(ARow, QString(), ldTabbed);
  tabs->SetAlignHorz(ahClient);
  tabs->SetAlignVert(avClient);
  return tabs;
}

TAppLabel* AddBdoEntryTabGrid(TAppCodeForm* AForm, TAppLayoutGroup* APage, TAppLayoutGroup* AButtons,
                              TAppGridView*& AView) {
  TAppLabel* sum = AForm->AddSummaryLabel(AButtons);
  FindLayoutItem(sum)->SetAlignHorz(ahClient);
  AForm->AddGrid(APage, AView, 160);
  // The key must stay the only column added here: TTabOf::FillRow writes the tab's column i to
  // grid column i + 1.
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  return sum;
}

// ---------------------------------------------------------------------------
// Entry tabs

void ShowBdoEntrySum(TAppLabel* ALabel, const char16_t* ASumText, int ACount, qint64 ATicks, int AUnknown,
                     const TBdoEntryTabState& AState) {
  const QString text = BdoEntrySumText(QString::fromUtf16(ASumText), ACount, ATicks, AState.Failed,
                                       AState.Incomplete(), AUnknown);
  ALabel->setText(text);
  ALabel->setToolTip(text);
}

// The grid can still hold a focus from before its list was cleared or shortened: with focus on row
// 2 and ACount 0 the result is -1. A negative index passes through unchanged, as both sides of the
// comparison are signed.
int BdoFocusedIndexIn(const TBdoKeyedGrid& AKeyed, qsizetype ACount) {
  const int index = AKeyed.FocusedIndex();
  return index < ACount ? index : -1;
}

// ---------------------------------------------------------------------------
// Cards

void UpdateBdoCardButtons(TAppCodeForm* AForm, const TBdoContext& AContext, bool AChange, bool ACard,
                          bool ACanBeDeleted, QPushButton* ANew, QPushButton* AEdit, QPushButton* ADelete,
                          QPushButton* APrint) {
  const bool mayDelete = AChange && AContext.Access.CanDelete();
  AForm->SetControlEnabled(ANew, AChange);
  AForm->SetControlEnabled(AEdit, AChange && ACard);
  AForm->SetControlEnabled(ADelete, mayDelete && ACard && ACanBeDeleted);
  // Printing changes nothing in the register, so it depends on the print right and a focused card
  // but not on AChange.
  AForm->SetControlEnabled(APrint, ACard && AContext.Access.Bdo.Contains(upPrint));
}

bool CheckBdoNewCard(TAppCodeForm* AForm, const TBdoContext& AContext) {
  if (BdoChangeRefusal(AContext).isEmpty())
    return true;
  // With the edit right present, the refusal is put down to the settings; without it, the access
  // object gives its own reason.
  AForm->SetStatus(AContext.Access.CanEdit() ? QStringLiteral("Uzupełnij ustawienia BDO.")
                                             : AContext.Access.ReadOnlyReason(),
                   true);
  return false;
}

bool DeleteBdoCard(TAppCodeForm* AForm, const TBdoConfirmFunc& AConfirm, bool ACanBeDeleted,
                   const QString& AQuestion, const std::function<void()>& ADelete) {
  // Checked before the question, so the user is not asked to confirm a delete that would be
  // refused anyway.
  if (!ACanBeDeleted) {
    AForm->SetStatus(QStringLiteral("BDO nie pozwala usunąć tej karty (ma wpisy)."), true);
    return false;
  }
  if (AConfirm && !AConfirm(AQuestion, QStringLiteral("Usuń")))
    return false;
  // ADelete takes the client itself, so a client that cannot be had is handled by the same call as
  // a refused delete.
  return RunBdoCall(AForm, ADelete, QStringLiteral("Usunięto kartę z BDO."));
}

bool DeleteBdoEntry(TAppCodeForm* AForm, const TBdoConfirmFunc& AConfirm, const QString& AQuestion,
                    const std::function<void()>& ADelete) {
  if (AConfirm && !AConfirm(AQuestion, QStringLiteral("Usuń")))
    return false;
  return RunBdoCall(AForm, ADelete, QStringLiteral("Usunięto wpis z BDO."));
}

bool PrintBdoCard(TAppCodeForm* AForm, const TBdoAccess& AAccess, const QString& AName,
                  const std::function<QByteArray()>& APrint) {
  if (!CheckBdoPrint(AForm, AAccess))
    return false;
  return RunBdoCall(
      AForm,
      [&] {
        // Fetching and opening share one call; the document is opened only once the bytes have
        // arrived.
        const QByteArray bytes = APrint();
        OpenBdoDocument(AName, bytes);
      },
      QString());
}

// ---------------------------------------------------------------------------
// The list core

TBdoRecordCardListBase::TBdoRecordCardListBase(TAppCodeForm* AForm, const TBdoContext& AContext,
                                               const QDate& AToday)
    : FForm(AForm), FContext(AContext), FClient(AContext),
      FToday(AToday.isValid() ? AToday : QDate::currentDate()), FShownYear(FToday.year()) {
  // Read once here; each load completes the cards' waste codes from this copy. In the initialiser
  // list FShownYear takes its year from FToday, which relies on FToday being declared before it.
  FWasteCodes = FContext.Repository->WasteCodes();
}

TBdoRecordCardListBase::~TBdoRecordCardListBase() = default;

bool TBdoRecordCardListBase::CheckReady() { return CheckBdoLoad(FForm, FContext); }

bool TBdoRecordCardListBase::CanChange() const { return BdoChangeRefusal(FContext).isEmpty(); }

QComboBox* TBdoRecordCardListBase::AddYearCombo(TAppLayoutGroup* ABar) {
  // FShownYear moves only after a search succeeds, so after a failed load it still names the year
  // of the cards in the grid: with 2024 shown and 2023 failing, the box returns to 2024.
  FYear = AddBdoListYearCombo(FForm, ABar, FToday.year(), [this] {
    if (!LoadCards(QString()))
      SetBdoListYear(FYear, FShownYear);
  });
  return FYear;
}

int TBdoRecordCardListBase::SelectedYear() const { return BdoListYear(FYear, FToday.year()); }

bool TBdoRecordCardListBase::SetYear(int AYear) {
  // The box is set before the load because LoadCards takes its year from SelectedYear.
  SetBdoListYear(FYear, AYear);
  if (LoadCards(QString()))
    return true;
  SetBdoListYear(FYear, FShownYear);
  return false;
}

void TBdoRecordCardListBase::ShowCount(const QString& ACountText, int ACount, bool ACapped,
                                       const QString& AMalformed, const QString& AEntriesWarning) {
  // Taken and cleared in one step, so a later load does not repeat the lead.
  const QString lead = std::exchange(FCountLead, QString());
  QString warning = AEntriesWarning;
  if (!AMalformed.isEmpty())
    warning = AMalformed + QStringLiteral(" Lista kart jest niepełna.") +
              (warning.isEmpty() ? QString() : u' ' + warning);
  ShowBdoCardCount(FForm, ACountText, ACount, ACapped, warning, lead);
}

bool TBdoRecordCardListBase::ReloadAfter(const QString& ADone, const QString& AKeepId) {
  if (LoadCards(AKeepId))
    return true;
  // The failed load has just put its error on the status line; that text is read before SetStatus
  // replaces it, so both messages survive.
  FForm->SetStatus(ADone + QStringLiteral(" Nie udało się odczytać listy ponownie: ") + FForm->StatusText(),
                   true);
  return false;
}

// The result tells whether the list was read again, not whether the card was saved. With 2025
// shown, a card of 2024 goes straight to the part that switches years, while a card of 2025 or of
// an unknown year (0 or less) first reloads the list as it stands.
bool TBdoRecordCardListBase::ReloadAfterNewCard(int AYear, const QString& AId) {
  const int shown = SelectedYear();
  int year = AYear;
  if (year <= 0 || year == shown) {
    if (!ReloadAfter(QStringLiteral("Zapisano kartę w BDO."), AId))
      return false;
    if (HasCard(AId))
      return true;
    // The register chose another year than the one asked for.
    year = CardYear(AId);
    // Either the register did not tell the year or it names the one already shown. There is no
    // other list to switch to, so a warning is all that is left, and the reload still counts as
    // done.
    if (year <= 0 || year == shown) {
      SetBdoWarning(FForm,
                    QStringLiteral("Zapisano kartę w BDO, ale nie ma jej na liście kart %1 r.").arg(shown));
      return true;
    }
  }
  const QString saved = QStringLiteral("Zapisano kartę w BDO pod rokiem %1.").arg(year);
  // A year missing from the box cannot be chosen, so the list stays on its current year and the
  // status text says so.
  if (FYear && FYear->findText(QString::number(year)) >= 0) {
    SetBdoListYear(FYear, year);
    // Set before the load, because LoadCards ends in ShowCount, which uses it up.
    FCountLead = saved + u' ';
    if (LoadCards(AId))
      return true;
    SetBdoListYear(FYear, FShownYear);
  } else {
    FCountLead = saved + QStringLiteral(" Lista nie pokazuje tego roku. ");
    if (LoadCards(AId)) {
      // Puts the text the load has just written back as a warning, so the notice about the other
      // year stands out.
      SetBdoWarning(FForm, FForm->StatusText());
      return true;
    }
  }
  // A load that failed may not have reached ShowCount; a lead left behind would appear before the
  // count of some later, unrelated load.
  FCountLead.clear();
  FForm->SetStatus(saved + QStringLiteral(" Nie udało się odczytać listy ponownie: ") + FForm->StatusText(),
                   true);
  return false;
}
