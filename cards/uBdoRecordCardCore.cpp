/*
 * Holds what the record card lists share: the year filter, the status line and reloading after a
 * change. Selecting a year loads its cards, and FShownYear is the year to return to when that load
 * fails. A message about a saved card can be left in FCountLead before a load, for ShowCount to
 * put before the next count.
 */
#include "uBdoRecordCardCore.h"

#include "uAppEditors.h"
#include "uAppLayout.h"
#include "uBdoYears.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <utility>

// ---------------------------------------------------------------------------
// The list core

TBdoRecordCardListBase::TBdoRecordCardListBase(TAppCodeForm* AForm, const TBdoContext& AContext,
                                               const QDate& AToday)
    : FForm(AForm), FContext(AContext), FClient(AContext),
      FToday(AToday.isValid() ? AToday : QDate::currentDate()), FShownYear(FToday.year()) {
  FWasteCodes = FContext.Repository->WasteCodes();
}

TBdoRecordCardListBase::~TBdoRecordCardListBase() = default;

bool TBdoRecordCardListBase::CheckReady() { return CheckBdoLoad(FForm, FContext); }

bool TBdoRecordCardListBase::CanChange() const { return BdoChangeRefusal(FContext).isEmpty(); }

QComboBox* TBdoRecordCardListBase::AddYearCombo(TAppLayoutGroup* ABar) {
  FYear = AddBdoListYearCombo(FForm, ABar, FToday.year(), [this] {
    // After a failed load the combo goes back to FShownYear, so it does not name a year whose
    // cards were not read.
    if (!LoadCards(QString()))
      SetBdoListYear(FYear, FShownYear);
  });
  return FYear;
}

int TBdoRecordCardListBase::SelectedYear() const { return BdoListYear(FYear, FToday.year()); }

bool TBdoRecordCardListBase::SetYear(int AYear) {
  SetBdoListYear(FYear, AYear);
  if (LoadCards(QString()))
    return true;
  SetBdoListYear(FYear, FShownYear);
  return false;
}

void TBdoRecordCardListBase::ShowCount(const QString& ACountText, int ACount, bool ACapped,
                                       const QString& AMalformed, const QString& AEntriesWarning) {
  // Taking the lead also empties it, so the message appears with one count and not again at later
  // loads.
  const QString lead = std::exchange(FCountLead, QString());
  QString warning = AEntriesWarning;
  // Malformed cards come first because they make the list itself incomplete; the warning about
  // entries follows them.
  if (!AMalformed.isEmpty())
    warning = AMalformed + QStringLiteral(" Lista kart jest niepełna.") +
              (warning.isEmpty() ? QString() : u' ' + warning);
  ShowBdoCardCount(FForm, ACountText, ACount, ACapped, warning, lead);
}

bool TBdoRecordCardListBase::ReloadAfter(const QString& ADone, const QString& AKeepId) {
  // False means that the list was not read again, not that the change failed. The load's own error
  // is taken from the status line before the new text replaces it.
  if (LoadCards(AKeepId))
    return true;
  FForm->SetStatus(ADone + QStringLiteral(" Nie udało się odczytać listy ponownie: ") + FForm->StatusText(),
                   true);
  return false;
}

bool TBdoRecordCardListBase::ReloadAfterNewCard(int AYear, const QString& AId) {
  const int shown = SelectedYear();
  int year = AYear;
  // A year of 0 or less is unknown, so the shown year is tried first.
  if (year <= 0 || year == shown) {
    if (!ReloadAfter(QStringLiteral("Zapisano kartę w BDO."), AId))
      return false;
    if (HasCard(AId))
      return true;
    // The register chose another year than the one asked for.
    year = CardYear(AId);
    // The card is saved and the list was read, so its absence is a warning and the result is still
    // true.
    if (year <= 0 || year == shown) {
      SetBdoWarning(FForm,
                    QStringLiteral("Zapisano kartę w BDO, ale nie ma jej na liście kart %1 r.").arg(shown));
      return true;
    }
  }
  const QString saved = QStringLiteral("Zapisano kartę w BDO pod rokiem %1.").arg(year);
  // With 2025 shown and the card saved under 2024, the combo moves to 2024 if it offers that year.
  // Otherwise the shown year is loaded again and the message says so.
  if (FYear && FYear->findText(QString::number(year)) >= 0) {
    SetBdoListYear(FYear, year);
    // Must be set before the load, since ShowCount uses it up.
    FCountLead = saved + u' ';
    if (LoadCards(AId))
      return true;
    SetBdoListYear(FYear, FShownYear);
  } else {
    FCountLead = saved + QStringLiteral(" Lista nie pokazuje tego roku. ");
    if (LoadCards(AId)) {
      // Shows the same text again, now as a warning, because the saved card is not in the list.
      SetBdoWarning(FForm, FForm->StatusText());
      return true;
    }
  }
  // A failed load may not have reached ShowCount; a lead left behind would turn up at the next,
  // unrelated count.
  FCountLead.clear();
  FForm->SetStatus(saved + QStringLiteral(" Nie udało się odczytać listy ponownie: ") + FForm->StatusText(),
                   true);
  return false;
}

// A row without an id cannot be addressed in the register, so the caller must stop on false; the
// status line already says why.
bool TBdoRecordCardListBase::CheckListedId(const QString& AId, bool ACard) {
  if (!AId.isEmpty())
    return true;
  FForm->SetStatus(
      QStringLiteral("BDO zwróciło %1 bez identyfikatora (odpowiedź w nieoczekiwanym formacie) - "
                     "odśwież listę.")
          .arg(ACard ? QStringLiteral("kartę") : QStringLiteral("wpis")),
      true);
  return false;
}
