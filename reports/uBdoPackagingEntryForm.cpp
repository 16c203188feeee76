/*
 * One modal dialog edits five kinds of record, and the mode given at construction picks which
 * controls exist, which permission applies and which repository call saves. The form keeps its own
 * copy of the record, and Build() fills the controls from that copy, so the record must be stored
 * before Build() runs. The Edited... methods go the other way and merge the controls into a fresh
 * copy. Save() passes that copy through the permission check, the validation and the repository,
 * then stores it in the form and closes with mrOk. The static Execute... functions run the whole
 * cycle and change the caller's record only after mrOk.
 */
#include "uBdoPackagingEntryForm.h"

#include "uAppClock.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"

#include <cmath>
#include <limits>

namespace {

constexpr int EntryWidth = 620;
constexpr int ComboWidth = 300;

QString Title(TBdoPackagingEntryMode AMode) {
  switch (AMode) {
  case pemEntry: return QStringLiteral("Wpis ewidencji opakowań");
  case pemRecycling: return QStringLiteral("Dokument potwierdzający recykling");
  case pemRate: return QStringLiteral("Stawka opłaty i poziom recyklingu");
  case pemBag: return QStringLiteral("Wpis ewidencji toreb na zakupy");
  case pemBagRate: return QStringLiteral("Stawka opłaty recyklingowej");
  }
  return QString();
}

// Splits the modes by permission: rate modes are checked with CanEditRates(), the others with
// CanEditData(), and the refusal text follows the same split.
bool IsRateMode(TBdoPackagingEntryMode AMode) { return AMode == pemRate || AMode == pemBagRate; }

// Ties go to the even number.
// Clamped: a number typed beyond the range of int stays beyond every bound
// that the checks set.
int RoundInt(double AValue) {
  // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  const double rounded = std::nearbyint(AValue);
  // The comparison is negated on purpose: every comparison with NaN is false, so NaN also lands
  // here and becomes the lowest int instead of reaching the cast.
  if (!(rounded > std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  // Converting a double outside the range of int is undefined behaviour, so the limit has to be
  // applied before the cast; 3000000000 gives 2147483647.
  if (rounded >= std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(rounded);
}

QString Trimmed(const QLineEdit* AEdit) { return TrimText(AEdit->text()); }

// Takes ownership of AForm and deletes it on every path, so callers pass a form created with new
// and don't touch it afterwards. AGet returns a reference into the form, which is why the record
// is copied out before the form goes. After anything but mrOk, ARecord stays as it was.
template <typename T>
bool RunDialog(TfrmBdoPackagingEntry* AForm, T& ARecord, const T& (TfrmBdoPackagingEntry::*AGet)() const) {
  std::unique_ptr<TfrmBdoPackagingEntry> form(AForm);
  if (form->exec() != mrOk)
    return false;
  ARecord = ((*form).*AGet)();
  return true;
}

} // namespace

// An empty result means neither obstacle was found. The settings permission is tested first, so a
// user who lacks both it and the administrator role reads about the permission. The administrator
// role is needed as well because these values are shared by all companies.
QString BdoRatesDeniedReason(const TBdoAccess& AAccess) {
  if (!AAccess.CanEditSettings())
    return QStringLiteral("Stawki i poziomy zmienia użytkownik z uprawnieniem do ustawień BDO.");
  if (!AAccess.Administrator)
    return QStringLiteral(
        "Stawki i poziomy są wspólne dla wszystkich firm - zmienia je administrator programu "
        "z uprawnieniem do ustawień BDO.");
  return QString();
}

// Leaves the form without controls: whoever uses this constructor must store the record and then
// call Build(). The split exists because Build() reads the record to fill the controls.
TfrmBdoPackagingEntry::TfrmBdoPackagingEntry(QWidget* AOwner, const TBdoContext& AContext,
                                             TBdoPackagingRepository* APackaging,
                                             TBdoPackagingEntryMode AMode)
    : TAppCodeForm(AOwner, Title(AMode), AContext.Subtitle()), FContext(AContext), FPackaging(APackaging),
      FMode(AMode) {
  if (!FPackaging)
    throw EArgumentNilException(QStringLiteral("Okno opakowań wymaga repozytorium opakowań BDO."));
  setObjectName(QStringLiteral("frmBdoPackagingEntry"));
}

// Serves the three packaging modes; the two that are not edited are passed as empty records. Bag
// records have no parameter here, so they go through CreateBag and CreateBagRate.
TfrmBdoPackagingEntry::TfrmBdoPackagingEntry(QWidget* AOwner, const TBdoContext& AContext,
                                             TBdoPackagingRepository* APackaging,
                                             TBdoPackagingEntryMode AMode, const TBdoPackagingEntry& AEntry,
                                             const TBdoRecyclingEntry& ARecycling,
                                             const TBdoPackagingRate& ARate)
    : TfrmBdoPackagingEntry(AOwner, AContext, APackaging, AMode) {
  FEntry = AEntry;
  FRecycling = ARecycling;
  FRate = ARate;
  Build();
}

// Returns a form that is built but not yet shown. With a null AOwner nothing else owns it, and the
// caller must delete it, as RunDialog does.
TfrmBdoPackagingEntry* TfrmBdoPackagingEntry::CreateBag(QWidget* AOwner, const TBdoContext& AContext,
                                                        TBdoPackagingRepository* APackaging,
                                                        const TBdoBagEntry& AEntry) {
  auto* form = new TfrmBdoPackagingEntry(AOwner, AContext, APackaging, pemBag);
  form->FBag = AEntry;
  form->Build();
  return form;
}

// The new-row flag is set before Build(), because Build() ends with UpdateControls(), which uses
// it to lock or unlock the year.
TfrmBdoPackagingEntry* TfrmBdoPackagingEntry::CreateBagRate(QWidget* AOwner, const TBdoContext& AContext,
                                                            TBdoPackagingRepository* APackaging,
                                                            const TBdoBagRate& ARate, bool AIsNew) {
  auto* form = new TfrmBdoPackagingEntry(AOwner, AContext, APackaging, pemBagRate);
  form->FBagRate = ARate;
  form->FIsNewRate = AIsNew;
  form->Build();
  return form;
}

TfrmBdoPackagingEntry::~TfrmBdoPackagingEntry() = default;

// Runs once for each form, after its record is stored. The controls of the other modes are not
// created, so code that reads controls must check the mode first.
void TfrmBdoPackagingEntry::Build() {
  const int company = FContext.Company.Id;
  // The company of the context replaces whatever company the record came with, so a save goes to
  // the company the form was opened for. The two rate records get none.
  FEntry.CompanyId = FRecycling.CompanyId = FBag.CompanyId = company;
  // This table and Groups below are indexed by the numeric value of the mode. Their order must
  // follow the enum, and a new mode needs an entry in both, or the index runs past the end.
  static const int Heights[] = {400, 380, 420, 400, 300};
  resize(EntryWidth, Heights[FMode]);
  static const char* const Groups[] = {"Opakowania, w których wprowadzono produkty do obrotu",
                                       "Dokument potwierdzający recykling odpadów opakowaniowych",
                                       "Stawka i poziom od roku", "Torby na zakupy z tworzywa sztucznego",
                                       "Stawka opłaty recyklingowej od roku"};
  TAppLayoutGroup* group = AddGroup(Body(), QString::fromUtf8(Groups[FMode]), ldVertical);
  QString info;
  switch (FMode) {
  case pemEntry:
    BuildEntry(group);
    info =
        QStringLiteral("Masa samych opakowań (bez produktów) - jednostkowych, zbiorczych i transportowych. "
                       "Wywóz (eksport, WDT) opakowań wprowadzonych w tym samym roku pomniejsza masę roku.");
    break;
  case pemRecycling:
    BuildRecycling(group);
    info =
        QStringLiteral("Recykling liczy się do poziomu, gdy obowiązek wykonujesz samodzielnie - na podstawie "
                       "dokumentów DPR albo EDPR wystawionych w BDO przez recyklera.");
    break;
  case pemRate:
    BuildRate(group);
    info =
        QStringLiteral("Wartość obowiązuje od podanego roku do roku następnej wartości tego rodzaju. Wiersz "
                       "„Razem”: poziom recyklingu wszystkich opakowań i stawka maksymalna (art. 35 ust. 1 - "
                       "wartość pomocy de minimis).");
    break;
  case pemBag:
    BuildBag(group);
    info = QStringLiteral(
        "Wydane torby lekkie i pozostałe - opłata recyklingowa pobrana od klienta, wpłata "
        "marszałkowi do 15. dnia miesiąca po kwartale. Ewidencję prowadzi się osobno dla każdej "
        "jednostki handlu (art. 40f).");
    break;
  case pemBagRate:
    BuildBagRate(group);
    info = QStringLiteral(
        "Stawkę określa rozporządzenie (od 2019 r. 0,20 zł za sztukę); stawka maksymalna - 1 zł "
        "(art. 40b ust. 1).");
    break;
  }
  AddLabel(Body(), info, true);

  // The button carries mrNone because Save() itself closes the form, and only after the repository
  // call has succeeded; a refused save leaves the form open with the typed values.
  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz"), aiSave, [this] { Save(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  // A user without the permission can still open the form and read the record; the status line
  // says why saving is off. Save() repeats the check.
  if (!CanSave()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(DeniedReason(), true);
  }
  UpdateControls();
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

// A record without a valid date opens with today's date. This fills the control only; the record
// gets the date through EditedDate().
void TfrmBdoPackagingEntry::AddDateEdit(TAppLayoutGroup* AGroup, const QString& ACaption,
                                        const QDate& ADate) {
  FDate = AddDate(AGroup, ACaption);
  FDate->SetDate(ADate.isValid() ? ADate : AppClock::Today());
}

// FKinds holds the kinds in the order of the combo's items, so SelectedKind() can turn the index
// back into a kind. With the total row included, index 0 is bpkTotal and index 1 is the first of
// PackagingEntryKinds(). A kind missing from the list gives -1, which leaves the combo without a
// selection.
void TfrmBdoPackagingEntry::AddKindCombo(TAppLayoutGroup* AParent, const QString& ACaption,
                                         bool AIncludeTotal, TBdoPackagingKind AKind) {
  FKinds = PackagingEntryKinds();
  if (AIncludeTotal)
    FKinds.prepend(bpkTotal);
  QStringList items;
  for (TBdoPackagingKind kind : FKinds)
    items.append(PackagingKindCaption(kind));
  FKind = AddCombo(AParent, ACaption, items, ComboWidth);
  FKind->setCurrentIndex(static_cast<int>(FKinds.indexOf(AKind)));
}

void TfrmBdoPackagingEntry::AddDescription(TAppLayoutGroup* AGroup, const QString& ACaption,
                                           const QString& AText) {
  FDescription = AddText(AGroup, ACaption, 500, 0);
  FDescription->setText(AText);
}

void TfrmBdoPackagingEntry::BuildEntry(TAppLayoutGroup* AGroup) {
  AddDateEdit(AGroup, QStringLiteral("Data:"), FEntry.EntryDate);
  // A new entry starts with plastic selected whatever its Kind field holds; an existing one shows
  // its own kind.
  AddKindCombo(AGroup, QStringLiteral("Rodzaj opakowań:"), false,
               PackagingEntryIsNew(FEntry) ? bpkPlastic : FEntry.Kind);
  // The position of the items matters: EditedEntry() reads index 1 as exported and any other index
  // as introduced.
  FDirection = AddCombo(AGroup, QStringLiteral("Wpis:"),
                        {PackagingDirectionCaption(bpdIntroduced), PackagingDirectionCaption(bpdExported)},
                        ComboWidth);
  FDirection->setCurrentIndex(FEntry.Direction == bpdExported ? 1 : 0);
  FReusable = AddCheck(AGroup, QStringLiteral("Opakowania wielokrotnego użytku"));
  FReusable->setChecked(FEntry.Reusable);
  FMass = AddNumber(AGroup, QStringLiteral("Masa opakowań [kg]:"), 3, 140);
  FMass->SetValue(FEntry.MassKg);
  AddDescription(AGroup, QStringLiteral("Opis (np. dokument, okres, produkty):"), FEntry.Description);
}

void TfrmBdoPackagingEntry::BuildRecycling(TAppLayoutGroup* AGroup) {
  AddDateEdit(AGroup, QStringLiteral("Data dokumentu:"), FRecycling.DocumentDate);
  FNumber = AddText(AGroup, QStringLiteral("Numer dokumentu DPR / EDPR:"), 100, ComboWidth);
  FNumber->setText(FRecycling.DocumentNumber);
  AddKindCombo(AGroup, QStringLiteral("Rodzaj odpadów opakowaniowych:"), false,
               RecyclingEntryIsNew(FRecycling) ? bpkPlastic : FRecycling.Kind);
  FMass = AddNumber(AGroup, QStringLiteral("Masa poddana recyklingowi [kg]:"), 3, 140);
  FMass->SetValue(FRecycling.MassKg);
  AddDescription(AGroup, QStringLiteral("Opis (np. recykler):"), FRecycling.Description);
}

void TfrmBdoPackagingEntry::BuildRate(TAppLayoutGroup* AGroup) {
  FYear = AddNumber(AGroup, QStringLiteral("Od roku:"), 0, 100);
  FYear->SetValue(FRate.Year);
  // Only the rates offer the total row; entries and recycling documents must name a specific kind.
  AddKindCombo(AGroup, QStringLiteral("Rodzaj opakowań:"), true, FRate.Kind);
  // Builds a check box with its number field and stores both through references to the member
  // pointers, so one lambda serves the level and the rate.
  const auto checkedNumber = [this, AGroup](const QString& ACaption, bool AHas, double AValue,
                                            QCheckBox*& ACheck, TAppNumberEdit*& AEdit) {
    TAppLayoutGroup* row = AddPanel(AGroup, ldHorizontal);
    ACheck = AddCheck(row, ACaption);
    // Set before the signal is connected. Otherwise a ticked level would run UpdateControls()
    // while FLevel and the rate's controls do not exist yet.
    ACheck->setChecked(AHas);
    AEdit = AddNumber(row, QString(), 2, 100);
    AEdit->SetValue(AValue);
    connect(ACheck, &QCheckBox::toggled, this, [this] { RunGuarded([this] { UpdateControls(); }); });
  };
  checkedNumber(QStringLiteral("Wymagany poziom recyklingu [%]:"), FRate.HasLevel, FRate.Level, FHasLevel,
                FLevel);
  checkedNumber(QStringLiteral("Stawka opłaty produktowej [zł/kg]:"), FRate.HasRate, FRate.Rate, FHasRate,
                FRateEdit);
}

void TfrmBdoPackagingEntry::BuildBag(TAppLayoutGroup* AGroup) {
  AddDateEdit(AGroup, QStringLiteral("Data:"), FBag.EntryDate);
  FStore = AddText(AGroup, QStringLiteral("Jednostka handlu (sklep, punkt sprzedaży):"), 200, 0);
  FStore->setText(FBag.StoreName);
  // The items must stand in the numeric order of TBdoBagKind, since the kind is cast to an index
  // here and the index is cast back in EditedBag().
  FBagKind = AddCombo(AGroup, QStringLiteral("Rodzaj torby:"),
                      {BagKindCaption(bbkVeryLight), BagKindCaption(bbkLight), BagKindCaption(bbkOther)},
                      ComboWidth);
  FBagKind->setCurrentIndex(static_cast<int>(FBag.Kind));
  FMovement = AddCombo(AGroup, QStringLiteral("Wpis:"),
                       {BagMovementCaption(bbmPurchased), BagMovementCaption(bbmIssued)}, ComboWidth);
  FMovement->setCurrentIndex(FBag.Movement == bbmIssued ? 1 : 0);
  FCount = AddNumber(AGroup, QStringLiteral("Liczba toreb [szt.]:"), 0, 140);
  FCount->SetValue(FBag.Count);
  AddDescription(AGroup, QStringLiteral("Opis (np. dokument zakupu, okres sprzedaży):"), FBag.Description);
}

void TfrmBdoPackagingEntry::BuildBagRate(TAppLayoutGroup* AGroup) {
  // FYear and FRateEdit are shared with the packaging rate mode; a form builds them for one of the
  // two modes only.
  FYear = AddNumber(AGroup, QStringLiteral("Od roku:"), 0, 100);
  FYear->SetValue(FBagRate.Year);
  FRateEdit = AddNumber(AGroup, QStringLiteral("Stawka [zł za sztukę]:"), 2, 100);
  FRateEdit->SetValue(FBagRate.Rate);
}

// May be called after Build(), as ExecuteRate does, so the locks are worked out again at once.
void TfrmBdoPackagingEntry::SetIsNewRate(bool AValue) {
  FIsNewRate = AValue;
  UpdateControls();
}

// Year and kind identify a packaging rate, and the year alone a bag rate, so they are open only
// while the row is new. For an existing row only the values can change. The level and rate fields
// follow their check boxes.
void TfrmBdoPackagingEntry::UpdateControls() {
  if (FMode == pemBagRate) {
    SetControlEnabled(FYear, FIsNewRate);
  } else if (FMode == pemRate) {
    SetControlEnabled(FLevel, FHasLevel->isChecked());
    SetControlEnabled(FRateEdit, FHasRate->isChecked());
    SetControlEnabled(FYear, FIsNewRate);
    SetControlEnabled(FKind, FIsNewRate);
  }
}

// Falls back to bpkTotal when the form has no kind combo or nothing is selected.
TBdoPackagingKind TfrmBdoPackagingEntry::SelectedKind() const {
  const int index = FKind ? FKind->currentIndex() : -1;
  return index >= 0 && index < FKinds.size() ? FKinds[index] : bpkTotal;
}

// A cleared date field gives an invalid QDate, not today's date, so the validation receives the
// missing date as missing.
QDate TfrmBdoPackagingEntry::EditedDate() const {
  return FDate && !FDate->IsEmpty() ? FDate->Date() : QDate();
}

// Starts from the stored record so that members without a control, such as the company, survive
// the edit. In another mode it returns that record before touching any control, which lets Save()
// call all five Edited... methods whatever the mode.
TBdoPackagingEntry TfrmBdoPackagingEntry::EditedEntry() const {
  TBdoPackagingEntry entry = FEntry;
  if (FMode != pemEntry)
    return entry;
  entry.EntryDate = EditedDate();
  entry.Kind = SelectedKind();
  entry.Direction = FDirection->currentIndex() == 1 ? bpdExported : bpdIntroduced;
  entry.Reusable = FReusable->isChecked();
  // Rounded here, so the validation and the repository both get the same mass.
  entry.MassKg = RoundKg(FMass->Value());
  entry.Description = Trimmed(FDescription);
  return entry;
}

TBdoRecyclingEntry TfrmBdoPackagingEntry::EditedRecycling() const {
  TBdoRecyclingEntry entry = FRecycling;
  if (FMode != pemRecycling)
    return entry;
  entry.DocumentDate = EditedDate();
  entry.DocumentNumber = Trimmed(FNumber);
  entry.Kind = SelectedKind();
  entry.MassKg = RoundKg(FMass->Value());
  entry.Description = Trimmed(FDescription);
  return entry;
}

TBdoPackagingRate TfrmBdoPackagingEntry::EditedRate() const {
  TBdoPackagingRate rate = FRate;
  if (FMode != pemRate)
    return rate;
  rate.Year = RoundInt(FYear->Value());
  rate.Kind = SelectedKind();
  rate.HasLevel = FHasLevel->isChecked();
  // A value whose box is not ticked is stored as 0, even if its disabled field still shows a
  // number: a level of 55 that is then unticked gives HasLevel false and Level 0. The rate below
  // works the same way.
  rate.Level = rate.HasLevel ? FLevel->Value() : 0;
  rate.HasRate = FHasRate->isChecked();
  rate.Rate = rate.HasRate ? FRateEdit->Value() : 0;
  return rate;
}

TBdoBagEntry TfrmBdoPackagingEntry::EditedBag() const {
  TBdoBagEntry entry = FBag;
  if (FMode != pemBag)
    return entry;
  entry.EntryDate = EditedDate();
  entry.StoreName = Trimmed(FStore);
  const int kind = FBagKind->currentIndex();
  // With no selection the index is -1, and the range check turns it into bbkLight instead of
  // casting it to a value outside the enum.
  entry.Kind = kind >= 0 && kind <= 2 ? static_cast<TBdoBagKind>(kind) : bbkLight;
  entry.Movement = FMovement->currentIndex() == 1 ? bbmIssued : bbmPurchased;
  entry.Count = RoundInt(FCount->Value());
  entry.Description = Trimmed(FDescription);
  return entry;
}

TBdoBagRate TfrmBdoPackagingEntry::EditedBagRate() const {
  TBdoBagRate rate = FBagRate;
  if (FMode != pemBagRate)
    return rate;
  rate.Year = RoundInt(FYear->Value());
  rate.Rate = FRateEdit->Value();
  return rate;
}

bool TfrmBdoPackagingEntry::CanSave() const {
  return IsRateMode(FMode) ? FContext.Access.CanEditRates() : FContext.Access.CanEditData();
}

// The reason is worked out separately from CanSave(), so it can come back empty although
// CanEditRates() refused; the general text then keeps the status line from being blank.
QString TfrmBdoPackagingEntry::DeniedReason() const {
  if (!IsRateMode(FMode))
    return QStringLiteral("Nie masz uprawnień do zmian w BDO.");
  const QString reason = BdoRatesDeniedReason(FContext.Access);
  return reason.isEmpty()
             ? QStringLiteral("Stawki i poziomy zmienia użytkownik z uprawnieniem do ustawień BDO.")
             : reason;
}

// An empty result means the record may be saved. It reads the controls through the same Edited...
// methods as Save(), so what is checked is what gets saved.
QString TfrmBdoPackagingEntry::CheckMessage() const {
  switch (FMode) {
  case pemEntry: return ValidatePackagingEntry(EditedEntry());
  case pemRecycling: return ValidateRecyclingEntry(EditedRecycling());
  case pemBag: return ValidateBagEntry(EditedBag());
  case pemRate: {
    const TBdoPackagingRate rate = EditedRate();
    QString message = ValidatePackagingRate(rate);
    // Looks for a duplicate only when the row is valid and new; an existing row would find itself.
    // If the list already has plastic from 2025, a new plastic row for 2025 gets an index of 0 or
    // more and is refused, while plastic from 2026 passes.
    if (message.isEmpty() && FIsNewRate &&
        IndexOfPackagingRate(FPackaging->Rates(), rate.Year, rate.Kind) >= 0)
      message = QStringLiteral("Wiersz „%1” od %2 r. już jest - zmień go na liście stawek.")
                    .arg(PackagingKindCaption(rate.Kind))
                    .arg(rate.Year);
    return message;
  }
  case pemBagRate: {
    const TBdoBagRate rate = EditedBagRate();
    QString message = ValidateBagRate(rate);
    // The same duplicate check with the year alone as the key.
    if (message.isEmpty() && FIsNewRate && IndexOfBagRate(FPackaging->BagRates(), rate.Year) >= 0)
      message = QStringLiteral("Stawka od %1 r. już jest - zmień ją na liście stawek.").arg(rate.Year);
    return message;
  }
  }
  return QString();
}

// Permission comes first, then validation, then the write. Each failure returns false with the
// form still open.
bool TfrmBdoPackagingEntry::Save() {
  if (!CanSave()) {
    SetStatus(DeniedReason(), true);
    return false;
  }
  const QString message = CheckMessage();
  if (!message.isEmpty()) {
    SetStatus(message, true);
    return false;
  }
  // The repository works on these local copies, so a failed call leaves the form's own records
  // unchanged. Only the copy of the current mode carries edits; the other four equal what the form
  // already holds.
  TBdoPackagingEntry entry = EditedEntry();
  TBdoRecyclingEntry recycling = EditedRecycling();
  TBdoPackagingRate rate = EditedRate();
  TBdoBagEntry bag = EditedBag();
  TBdoBagRate bagRate = EditedBagRate();
  const QString& user = FContext.UserName;
  if (!RunBdoCall(
          this,
          [&] {
            switch (FMode) {
            case pemEntry: FPackaging->SaveEntry(entry, user); break;
            case pemRecycling: FPackaging->SaveRecycling(recycling, user); break;
            case pemRate: FPackaging->SaveRate(rate, user); break;
            case pemBag: FPackaging->SaveBagEntry(bag, user); break;
            case pemBagRate: FPackaging->SaveBagRate(bagRate, user); break;
            }
          },
          QString()))
    return false;
  // The members must be updated before done(), because RunDialog reads the result from the form
  // once exec() returns.
  FEntry = entry;
  FRecycling = recycling;
  FRate = rate;
  FBag = bag;
  FBagRate = bagRate;
  done(mrOk);
  return true;
}

// ---------------------------------------------------------------------------
// Modal use

bool TfrmBdoPackagingEntry::ExecuteEntry(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                                         TBdoPackagingEntry& AEntry) {
  // Runs before the form is created, here and in the other Execute... functions.
  InitializeAppearance();
  return RunDialog(new TfrmBdoPackagingEntry(nullptr, AContext, APackaging, pemEntry, AEntry, {}, {}), AEntry,
                   &TfrmBdoPackagingEntry::Entry);
}

bool TfrmBdoPackagingEntry::ExecuteRecycling(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                                             TBdoRecyclingEntry& AEntry) {
  InitializeAppearance();
  return RunDialog(new TfrmBdoPackagingEntry(nullptr, AContext, APackaging, pemRecycling, {}, AEntry, {}),
                   AEntry, &TfrmBdoPackagingEntry::Recycling);
}

bool TfrmBdoPackagingEntry::ExecuteRate(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                                        TBdoPackagingRate& ARate, bool AIsNew) {
  InitializeAppearance();
  auto* form = new TfrmBdoPackagingEntry(nullptr, AContext, APackaging, pemRate, {}, {}, ARate);
  // The constructor has no parameter for the flag, so it is set here, before RunDialog blocks in
  // exec(). Without it the year and kind would not match the row's state, and the duplicate check
  // would go by the wrong flag.
  form->SetIsNewRate(AIsNew);
  return RunDialog(form, ARate, &TfrmBdoPackagingEntry::Rate);
}

bool TfrmBdoPackagingEntry::ExecuteBag(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                                       TBdoBagEntry& AEntry) {
  InitializeAppearance();
  return RunDialog(CreateBag(nullptr, AContext, APackaging, AEntry), AEntry, &TfrmBdoPackagingEntry::Bag);
}

bool TfrmBdoPackagingEntry::ExecuteBagRate(const TBdoContext& AContext, TBdoPackagingRepository* APackaging,
                                           TBdoBagRate& ARate, bool AIsNew) {
  InitializeAppearance();
  // ARate is both the source of the form's copy and the target of the result, so cancelling leaves
  // the caller's values as they were.
  return RunDialog(CreateBagRate(nullptr, AContext, APackaging, ARate, AIsNew), ARate,
                   &TfrmBdoPackagingEntry::BagRate);
}
