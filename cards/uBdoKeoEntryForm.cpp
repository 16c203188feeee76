/*
 * Runs the modal dialog for one entry of a waste record card and sends it to the BDO register
 * through the caller's client. The entry is taken in before Build makes the controls of the mode;
 * Save collects them through the Edited functions, validates, sends, and keeps the result for the
 * Execute functions to hand back. In the forwarded mode a TBdoCompletedCardList sits between the
 * grid and the mass and date fields, so a chosen card sets the mass and, when its receipt is
 * known, the date. FCardsKind tells which kind of cards that list holds, which keeps cards of one
 * way out of an entry made for another.
 */
#include "uBdoKeoEntryForm.h"

#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoKeyedGrid.h"
#include "uBdoMunicipalApi.h"
#include "uBdoQuestions.h"
#include "uBdoRecordCardKit.h"
#include "uBdoUpdateBodies.h"
#include "uBdoWindowChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The order must match the order in which the TBdoCompletedCardList constructor adds its columns.
// Show writes cells by these numbers, so moving a column in one place alone puts values under the
// wrong caption.
enum : int { cardColNr, cardColNumber, cardColParty, cardColCode, cardColMass, cardColReceived };

constexpr int TextLength = 500;
// The combo lists the ways in this order and BdoChosenWay turns its index back into an element, so
// index 2 means btwExport. The first element is also the way the dialog opens with and the answer
// when nothing is chosen.
constexpr TBdoTransferWay Ways[] = {btwKpo, btwKpok, btwExport, btwPhysicalPersons, btwNotObligated};

QString EntryTitle(TBdoKeoEntryMode AMode) {
  switch (AMode) {
  case kemGenerated: return QStringLiteral("Wytworzone odpady");
  case kemForwarded: return QStringLiteral("Przekazane odpady");
  case kemExcavated: return QStringLiteral("Wydobyte odpady (ze składowiska)");
  }
  return QString();
}

// Called from the initializer lists, so a null client throws before ReadGeneratedById or Build can
// use it, and no dialog comes into being.
TBdoApi* RequireApi(TBdoApi* AApi) {
  if (!AApi)
    throw EArgumentNilException(QString::fromUtf16(BdoKeoEntryNeedsApi));
  return AApi;
}

// What a doubtful create of the mode may have made, kept per card.
const char* DoubtKind(TBdoKeoEntryMode AMode) {
  // The kind goes into the doubt key together with the card's id, so a doubtful generated entry is
  // kept apart from a doubtful forwarded entry of the same card.
  switch (AMode) {
  case kemGenerated: return "KeoGenerated";
  case kemForwarded: return "KeoForwarded";
  case kemExcavated: return "KeoExcavated";
  }
  return "";
}

// A new entry starts with the card's installation; an entry read from the
// register shows its own name, and one read without a name shows it as not
// known rather than the card's, which a change would write into it.
void ShowEntryInstallation(QLineEdit* AEdit, bool ANew, const QString& AName, const TBdoKeo& AKeo) {
  if (ANew) {
    AEdit->setText(AName.isEmpty() ? AKeo.InstallationName : AName);
    return;
  }
  AEdit->setText(AName);
  // A placeholder is not part of the edit's text: unless the user types a name, the edited entry
  // still carries an empty one.
  if (TrimText(AName).isEmpty())
    AEdit->setPlaceholderText(QStringLiteral("nieznana - BDO jej nie podało"));
}

QDate DayOrToday(const QDateTime& AValue) { return AValue.isValid() ? AValue.date() : QDate::currentDate(); }

// The day of an entry; a new one starts today, but a day the read of an
// entry did not carry is not known and stays empty until the user gives it.
void ShowEntryDay(TAppDateEdit* AEdit, const QDateTime& AValue, bool ANew) {
  if (AValue.isValid() || ANew)
    AEdit->SetDate(DayOrToday(AValue));
  else
    AEdit->Clear();
}

} // namespace

QString BdoKeoEntrySubtitle(const TBdoKeo& AKeo) {
  // The trim drops the blank left at the end when the code has no description: "Karta 5, 15 01 01
  // " becomes "Karta 5, 15 01 01".
  return TrimText(
      QStringLiteral("Karta %1, %2 %3").arg(AKeo.CardNumber, AKeo.WasteCode, AKeo.WasteCodeDescription));
}

QDateTime BdoEditedDay(const TAppDateEdit* AEdit) {
  // An empty edit gives a null QDateTime, so a day that is not known stays so in the entry and
  // does not turn into some default date.
  const QDate day = AEdit->Date();
  return day.isValid() ? QDateTime(day, QTime(0, 0)) : QDateTime();
}

TBdoWayCardKind BdoWayCardKind(TBdoTransferWay AWay) {
  // Ways other than these two need no transfer card from the register, and bwcNone makes
  // BdoLoadWayCards skip the read.
  return AWay == btwKpo ? bwcKpo : AWay == btwKpok ? bwcKpok : bwcNone;
}

TBdoWayCardKind BdoWayCardKind(TBdoCollectionWay AWay) {
  return AWay == bcwKpo ? bwcKpo : AWay == bcwKpok ? bwcKpok : bwcNone;
}

bool BdoLoadWayCards(TAppCodeForm* AForm, TBdoCompletedCardList* ACards, TBdoApi* AApi, const TBdoKeo& AKeo,
                     TBdoWayCardKind AKind, bool AAsReceiver, const QString& AEmptyMessage,
                     TBdoWayCardKind& AShown) {
  if (!ACards)
    return false;
  // The list and AShown stay as they are, so AShown may still name the kind loaded before. Callers
  // must compare it with the kind of the chosen way before they use a card.
  if (AKind == bwcNone)
    return true;
  const int year = AKeo.Year;
  const bool kpok = AKind == bwcKpok;
  // The values are captured by copy, and the municipal client is made within the call, so whatever
  // it throws is met by RunBdoCall inside Load.
  const auto fetch = [AApi, year, kpok, AAsReceiver] {
    if (!kpok)
      return AAsReceiver ? AApi->KpoForKeoAsReceiver(year, true) : AApi->KpoForKeo(year, true);
    TBdoMunicipalApi municipal(AApi);
    return AAsReceiver ? municipal.KpokForKeokAsReceiver(year) : municipal.KpokForKeokAsSender(year);
  };
  // The first arg call fills %1 and %2 with the kind's words and the waste code, which leaves %3
  // for the year. A message passed in must number its places in that order.
  const bool ok = ACards->Load(AForm, fetch, AKeo,
                               AEmptyMessage
                                   .arg(kpok ? QStringLiteral("przekazania odpadów komunalnych")
                                             : QStringLiteral("przekazania odpadów"),
                                        AKeo.WasteCode)
                                   .arg(year));
  // After a failed read the list is empty and AShown is bwcNone, so it differs from both card
  // kinds and choosing such a way again starts another read.
  AShown = ok ? AKind : bwcNone;
  return ok;
}

QList<TBdoKpoForKeo> BdoCardsOfWasteCode(const QList<TBdoKpoForKeo>& ACards, const QString& AWasteCode) {
  // Comparing digits makes "15 01 01" and "150101" the same code. Once the wanted code has digits,
  // a card whose own code has none is dropped.
  const QString digits = WasteCodeDigits(AWasteCode);
  if (digits.isEmpty())
    return ACards;
  QList<TBdoKpoForKeo> kept;
  for (const TBdoKpoForKeo& card : ACards)
    if (WasteCodeDigits(card.WasteCode) == digits)
      kept << card;
  return kept;
}

// Keeps plain pointers to the mass and date edits, which belong to the dialog and must exist
// before the list is made and as long as it is used.
TBdoCompletedCardList::TBdoCompletedCardList(TAppGridView* AView, const QString& APartyCaption,
                                             bool ASenderName, TAppNumberEdit* AMass, TAppDateEdit* ADate)
    : FSenderName(ASenderName), FMass(AMass), FDate(ADate) {
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Numer karty"), TAppValueType::String, 150, false);
  TAppCodeForm::AddGridColumn(AView, APartyCaption, TAppValueType::String, 250, false);
  TAppCodeForm::AddGridColumn(AView, QStringLiteral("Kod odpadu"), TAppValueType::String, 80, false);
  const int mass =
      TAppCodeForm::AddGridColumn(AView, QStringLiteral("Masa [Mg]"), TAppValueType::Float, 90, false);
  TAppCodeForm::SetGridColumnFormat(AView, mass, QStringLiteral("0.0000"));
  TAppCodeForm::AddGridDateTimeColumn(AView, QStringLiteral("Przejęcie"), 120);
  FKeyed = std::make_unique<TBdoKeyedGrid>(AView, cardColNr);
  // The callback captures this, which is why the class cannot be copied: a copy's grid would
  // report to the first object.
  FKeyed->OnFocusChanged = [this] { Chosen(); };
}

// Defined here because TBdoKeyedGrid is only forward declared in the header, and unique_ptr needs
// the complete type to delete it.
TBdoCompletedCardList::~TBdoCompletedCardList() = default;

bool TBdoCompletedCardList::Load(TAppCodeForm* AForm, const TFetch& AFetch, const TBdoKeo& AKeo,
                                 const QString& AEmptyMessage) {
  return Load(AForm, AFetch, AKeo.WasteCode, AEmptyMessage);
}

bool TBdoCompletedCardList::Load(TAppCodeForm* AForm, const TFetch& AFetch, const QString& AWasteCode,
                                 const QString& AEmptyMessage) {
  TBdoList<TBdoKpoForKeo> answer;
  const bool ok = RunBdoCall(
      AForm, [&] { answer = AFetch(); }, QString());
  // A failure empties the list instead of keeping the cards of an earlier load, which may be of
  // another kind or code. FCards is replaced before Show, because filling the grid can run Chosen,
  // which reads it.
  FCards = ok ? BdoCardsOfWasteCode(answer.Items, AWasteCode) : QList<TBdoKpoForKeo>();
  Show();
  if (!ok)
    return false;
  // Counts the cards kept after the filter, not those read: with 120 cards read and 3 of the waste
  // code, the text says 3.
  const QString shown = QStringLiteral(" (wyświetlono kart: %1).").arg(FCards.size());
  // A whole list read after one cut short takes back its warning.
  const bool stale = !FWarning.isEmpty() && AForm->StatusText() == FWarning;
  // Cleared after the comparison above, which needs the old text. Only a status line that still
  // shows this list's own warning counts as stale, so a message put there by something else is
  // left alone.
  FWarning.clear();
  // The page cap is tested first, so a list that was both capped and stopped reports the cap.
  if (answer.Capped)
    FWarning = QStringLiteral("Lista kart jest niepełna: odczytano z BDO tylko pierwsze %1 stron "
                              "zrealizowanych kart")
                   .arg(BdoMaxPages) +
               shown;
  else if (!answer.StoppedMessage().isEmpty())
    FWarning = answer.StoppedMessage() + QStringLiteral(" Lista kart jest niepełna") + shown;
  // The warning comes before the empty message: when the list is incomplete and no card was kept,
  // it cannot be said that the register has none.
  if (!FWarning.isEmpty())
    SetBdoWarning(AForm, FWarning);
  else if (FCards.isEmpty())
    AForm->SetStatus(AEmptyMessage, false);
  else if (stale)
    AForm->SetStatus(QString(), false);
  // True means that the register answered, even when the answer was cut short or no card matched;
  // callers look at Cards for the rest.
  return true;
}

void TBdoCompletedCardList::Clear() {
  // The status line and FWarning are left alone, so a later complete Load can still recognise its
  // old warning and take it back.
  FCards.clear();
  Show();
}

void TBdoCompletedCardList::Show() {
  TAppGridView* view = FKeyed->View();
  // Row i shows FCards[i], and SelectedIndex relies on the same numbering. The number column is
  // not written here; the keyed grid received it when it was made.
  FKeyed->Fill(static_cast<int>(FCards.size()), [&](int i) {
    const TBdoKpoForKeo& card = FCards[i];
    TAppCodeForm::SetGridValue(view, i, cardColNumber, card.CardNumber);
    TAppCodeForm::SetGridValue(view, i, cardColParty, FSenderName ? card.SenderName : card.ReceiverName);
    TAppCodeForm::SetGridValue(view, i, cardColCode, card.WasteCode);
    TAppCodeForm::SetGridValue(view, i, cardColMass, BdoMassCell(card.WasteMass));
    TAppCodeForm::SetGridDate(view, i, cardColReceived, card.ReceiveConfirmationTime);
  });
}

int TBdoCompletedCardList::SelectedIndex() const {
  const int index = FKeyed->FocusedIndex();
  // An index past the end, possible while the grid and FCards differ, becomes -1. A negative index
  // passes the test and is returned unchanged, so callers test for below zero.
  return index < FCards.size() ? index : -1;
}

bool TBdoCompletedCardList::Select(int AIndex) {
  // The bounds are checked first, so an index outside the list leaves the focus, and with it the
  // mass and date, as they were.
  return AIndex >= 0 && AIndex < FCards.size() && FKeyed->FocusIndex(AIndex);
}

void TBdoCompletedCardList::Chosen() {
  const int index = SelectedIndex();
  if (index < 0)
    return;
  const TBdoKpoForKeo& card = FCards[index];
  // This replaces whatever mass stood in the field, including one typed by the user. The date is
  // replaced only when the card has a time of receipt; otherwise the day already there stays. With
  // no card focused neither changes.
  ShowBdoReadMass(FMass, card.WasteMass);
  if (FDate && card.ReceiveConfirmationTime.isValid())
    FDate->SetDate(card.ReceiveConfirmationTime.date());
}

// ---------------------------------------------------------------------------

TfrmBdoKeoEntry::TfrmBdoKeoEntry(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi,
                                 const TBdoKeo& AKeo, TBdoKeoEntryMode AMode,
                                 const TBdoKeoGenerated& AGenerated)
    : TAppCodeForm(AOwner, EntryTitle(AMode), BdoKeoEntrySubtitle(AKeo)), FContext(AContext),
      FApi(RequireApi(AApi)), FKeo(AKeo), FMode(AMode == kemExcavated ? kemGenerated : AMode),
      FCreate(BdoEntryMayExistNote(), AContext.CreateDoubts,
              BdoCreateDoubtKey(DoubtKind(FMode), AKeo.KeoId)) {
  // FMode is declared before FCreate and so is set first, which lets the doubt key above be built
  // from it. The problem text is held back until the controls exist.
  QString problem;
  if (FMode == kemGenerated) {
    FGenerated = AGenerated;
    problem = ReadGeneratedById();
  }
  // Runs after the read by id, because the controls are filled from FGenerated as it stands at
  // this point.
  Build(AKeo);
  // Set after Build, so it replaces the read-only reason that Build may have put on the status
  // line.
  if (!problem.isEmpty())
    SetStatus(problem, true);
}

QString TfrmBdoKeoEntry::ReadGeneratedById() {
  // The entry lists leave the commune out, and may leave out more, that the
  // read of the entry by its id carries: the entry is read by its id before
  // anything is shown or asked, where such a member counts (the commune only
  // beside services that may be on). A read refused leaves the entry as
  // listed, its members not known.
  if (IsNewKeoGenerated(FGenerated))
    return {};
  // A flag that is not known counts as on, since the commune may then matter.
  const bool services = FGenerated.WasteFromServices || BdoNotKnown(FGenerated.Unread, "WasteFromServices");
  bool wanted = false;
  // With only CommuneId unread and the flag known to be off, nothing is wanted and the extra call
  // is saved. If the flag is unread too, or another member is, the entry is read.
  for (const QString& member : FGenerated.Unread.keys())
    wanted = wanted || member != u"CommuneId" || services;
  if (!wanted)
    return {};
  try {
    // Only the register's own errors are turned into text for the status line; other exceptions
    // leave the constructor.
    BdoTakeCarried(FGenerated, FApi->GetKeoGenerated(FGenerated.Id));
  } catch (const EBdoError& error) {
    return error.Message();
  }
  return {};
}

// The excavated entry is shown as it was handed over, without a further read by its id.
TfrmBdoKeoEntry::TfrmBdoKeoEntry(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi,
                                 const TBdoKeo& AKeo, const TBdoKeoExcavated& AEntry)
    : TAppCodeForm(AOwner, EntryTitle(kemExcavated), BdoKeoEntrySubtitle(AKeo)), FContext(AContext),
      FApi(RequireApi(AApi)), FKeo(AKeo), FMode(kemExcavated), FExcavated(AEntry),
      FCreate(BdoEntryMayExistNote(), AContext.CreateDoubts,
              BdoCreateDoubtKey(DoubtKind(kemExcavated), AKeo.KeoId)) {
  Build(AKeo);
}

// Defined here, where TBdoCompletedCardList is complete; the header declares FCards before that
// class is defined.
TfrmBdoKeoEntry::~TfrmBdoKeoEntry() = default;

void TfrmBdoKeoEntry::Build(const TBdoKeo& AKeo) {
  setObjectName(QStringLiteral("frmBdoKeoEntry"));
  FConfirm = BdoAskConfirm();
  FForwarded = TBdoKeoForwarded();
  // All three entries get the card's id, so whichever one is sent belongs to this card whatever id
  // the caller's entry carried.
  FGenerated.KeoId = FExcavated.KeoId = FForwarded.KeoId = AKeo.KeoId;
  switch (FMode) {
  case kemGenerated: BuildGenerated(); break;
  case kemExcavated: BuildExcavated(); break;
  case kemForwarded: BuildForwarded(); break;
  }
  // The button closes nothing by itself (mrNone): Save calls done(mrOk) once the register has
  // taken the entry, so a refusal leaves the dialog open with its input.
  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz w BDO"), aiSave, [this] { Save(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  if (!FContext.Access.CanEdit()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(FContext.Access.ReadOnlyReason(), true);
  }
  // Must follow the building of the controls, since it reads FServices, FCommune, FWay and FGrid
  // without testing them for null.
  UpdateControls();
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

void TfrmBdoKeoEntry::BuildGenerated() {
  resize(640, 420);
  TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Wytworzone odpady"), ldVertical);
  FDate = AddDate(group, QStringLiteral("Data wytworzenia:"));
  // A stored entry whose day was not read shows an empty date, while a new one shows today.
  ShowEntryDay(FDate, FGenerated.ManufactureDate, IsNewKeoGenerated(FGenerated));
  FMassInstallation =
      AddNumber(group, QStringLiteral("Masa - w związku z eksploatacją instalacji [Mg]:"), 4, 140);
  ShowBdoReadMass(FMassInstallation, FGenerated.MassInstallation);
  FMassOther = AddNumber(group, QStringLiteral("Masa - poza instalacją [Mg]:"), 4, 140);
  ShowBdoReadMass(FMassOther, FGenerated.MassExcludingInstallation);
  FInstallation = AddText(group, QStringLiteral("Nazwa instalacji:"), TextLength, 0);
  ShowEntryInstallation(FInstallation, IsNewKeoGenerated(FGenerated), FGenerated.InstallationName, FKeo);
  FServices = AddCheck(group, QStringLiteral("Odpady wytworzone w wyniku świadczenia usług / działalności w "
                                             "zakresie obiektów liniowych"));
  ShowBdoFlag(FServices, FGenerated.WasteFromServices, FGenerated.Unread, "WasteFromServices");
  FCommune = AddText(group, QStringLiteral("Gmina pochodzenia odpadów (kod TERYT):"), 20, 160);
  FCommune->setText(FGenerated.CommuneId);
  // A commune no read carried is not known: a change leaves it out rather
  // than send it empty as if the user had cleared it.
  if (!FGenerated.Id.isEmpty() && BdoNotKnown(FGenerated.Unread, "CommuneId") &&
      TrimText(FGenerated.CommuneId).isEmpty())
    FCommune->setPlaceholderText(QStringLiteral("nieznana - BDO jej nie podaje; wpisz kod TERYT gminy"));
  // Connected after the check box has been set and FCommune made, so filling the form does not
  // call UpdateControls too early; Build calls it once at the end.
  connect(FServices, &QCheckBox::toggled, this, Guarded([this] { UpdateControls(); }));
  connect(FMassInstallation, &TAppNumberEdit::ValueChanged, this, Guarded([this] { UpdateControls(); }));
}

void TfrmBdoKeoEntry::BuildExcavated() {
  resize(640, 340);
  TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Odpady wydobyte ze składowiska"), ldVertical);
  FDate = AddDate(group, QStringLiteral("Data wydobycia:"));
  // A new excavated entry may already bring a day, as the card list window gives it one; today is
  // used when it does not.
  ShowEntryDay(FDate, FExcavated.ExcavatedDate, IsNewKeoExcavated(FExcavated));
  FMass = AddNumber(group, QStringLiteral("Masa wydobytych odpadów [Mg]:"), 4, 140);
  ShowBdoReadMass(FMass, FExcavated.WasteMass);
  FInstallation = AddText(group, QStringLiteral("Nazwa instalacji:"), TextLength, 0);
  ShowEntryInstallation(FInstallation, IsNewKeoExcavated(FExcavated), FExcavated.InstallationName, FKeo);
}

void TfrmBdoKeoEntry::BuildForwarded() {
  resize(900, 580);
  TAppLayoutGroup* wayGroup = AddGroup(Body(), QStringLiteral("Przekazane odpady"), ldVertical);
  QStringList ways;
  for (TBdoTransferWay way : Ways)
    ways << TransferWayName(way);
  FWay = AddCombo(wayGroup, QStringLiteral("Sposób przekazania:"), ways, 420);
  // Chosen before the signal is connected, so the first list is read once, by the LoadCards call
  // below.
  FWay->setCurrentIndex(0);
  TAppLayoutGroup* cards =
      AddGroup(Body(), QStringLiteral("Zrealizowane karty przekazania odpadów (kod odpadu karty ewidencji)"),
               ldVertical);
  FGrid = AddGrid(cards, FView, 220);
  TAppLayoutGroup* entry = AddGroup(Body(), QStringLiteral("Wpis"), ldVertical);
  FMass = AddNumber(entry, QStringLiteral("Masa przekazanych odpadów [Mg]:"), 4, 140);
  FMass->SetValue(0);
  FDate = AddDate(entry, QStringLiteral("Data transportu:"));
  FInfo = AddText(entry, QStringLiteral("Informacje dodatkowe:"), TextLength, 0);
  // Made after FMass and FDate, because it copies those pointers; with null ones a chosen card
  // would have nowhere to put its mass.
  FCards = std::make_unique<TBdoCompletedCardList>(FView, QStringLiteral("Przejmujący"), false, FMass, FDate);
  LoadCards();
  // The cards are read again when the way needs a kind other than the one shown. From KPO to
  // export nothing is read and FCardsKind stays bwcKpo; back to KPO the kinds match, so the old
  // list serves again.
  connect(FWay, &QComboBox::currentIndexChanged, this, Guarded([this] {
            if (BdoWayCardKind(ChosenWay()) != FCardsKind)
              LoadCards();
            UpdateControls();
          }));
}

bool TfrmBdoKeoEntry::ExecuteGenerated(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                                       TBdoKeoGenerated& AEntry) {
  InitializeAppearance();
  TfrmBdoKeoEntry form(nullptr, AContext, AApi, AKeo, kemGenerated, AEntry);
  // On any other result AEntry keeps what the caller passed in.
  if (form.exec() != mrOk)
    return false;
  AEntry = form.Generated();
  return true;
}

bool TfrmBdoKeoEntry::ExecuteExcavated(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                                       TBdoKeoExcavated& AEntry) {
  InitializeAppearance();
  TfrmBdoKeoEntry form(nullptr, AContext, AApi, AKeo, AEntry);
  if (form.exec() != mrOk)
    return false;
  AEntry = form.Excavated();
  return true;
}

bool TfrmBdoKeoEntry::ExecuteForwarded(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                                       TBdoKeoForwarded& AEntry) {
  // Emptied before the dialog opens, so unlike the other two functions this one leaves a blank
  // entry after a cancel.
  AEntry = TBdoKeoForwarded();
  InitializeAppearance();
  // The generated entry is a blank argument that this mode does not read.
  TfrmBdoKeoEntry form(nullptr, AContext, AApi, AKeo, kemForwarded, TBdoKeoGenerated());
  if (form.exec() != mrOk)
    return false;
  AEntry = form.Forwarded();
  return true;
}

TBdoTransferWay TfrmBdoKeoEntry::ChosenWay() const { return BdoChosenWay(FWay, Ways); }

bool TfrmBdoKeoEntry::LoadCards() {
  // False asks for the cards on which the company is the sender, as it is when it forwards waste.
  return BdoLoadWayCards(this, FCards.get(), FApi, FKeo, BdoWayCardKind(ChosenWay()), false,
                         QStringLiteral("Brak zrealizowanych, nieużytych kart %1 z kodem %2 w %3 r."),
                         FCardsKind);
}

const QList<TBdoKpoForKeo>& TfrmBdoKeoEntry::Cards() const {
  // The function returns a reference, so the modes without a card list need an empty list that
  // outlives the call.
  static const QList<TBdoKpoForKeo> none;
  return FCards ? FCards->Cards() : none;
}

int TfrmBdoKeoEntry::SelectedCardIndex() const { return FCards ? FCards->SelectedIndex() : -1; }

bool TfrmBdoKeoEntry::SelectCard(int AIndex) { return FCards && FCards->Select(AIndex); }

// Disabling keeps the contents: the commune's text and the loaded cards come back as they were,
// and the Edited functions decide what is sent. The excavated mode has nothing to switch.
void TfrmBdoKeoEntry::UpdateControls() {
  if (FMode == kemGenerated)
    SetControlEnabled(FCommune, FServices->isChecked());
  else if (FMode == kemForwarded)
    SetControlEnabled(FGrid, BdoWayCardKind(ChosenWay()) != bwcNone);
}

TBdoKeoGenerated TfrmBdoKeoEntry::EditedGenerated() const {
  // Starts from the stored entry so that its id, the card's id and the record of unread members go
  // along; the id is what makes Save choose between create and update.
  TBdoKeoGenerated entry = FGenerated;
  entry.ManufactureDate = BdoEditedDay(FDate);
  entry.MassInstallation = EditedBdoMass(FMassInstallation, FGenerated.MassInstallation);
  entry.MassExcludingInstallation = EditedBdoMass(FMassOther, FGenerated.MassExcludingInstallation);
  entry.InstallationName = TrimText(FInstallation->text());
  // The check box reaches the entry through ReadBdoFlagChange alone. Its result is then weighed
  // with the typed commune and the one read before, since the commune depends on the flag.
  entry.CommuneId = TrimText(BdoTextBesideFlag(
      ReadBdoFlagChange(FServices, entry.WasteFromServices, entry.Unread, "WasteFromServices"),
      FCommune->text(), FGenerated.CommuneId));
  return entry;
}

TBdoKeoExcavated TfrmBdoKeoEntry::EditedExcavated() const {
  TBdoKeoExcavated entry = FExcavated;
  entry.ExcavatedDate = BdoEditedDay(FDate);
  entry.WasteMass = EditedBdoMass(FMass, FExcavated.WasteMass);
  entry.InstallationName = TrimText(FInstallation->text());
  return entry;
}

TBdoKeoForwarded TfrmBdoKeoEntry::EditedForwarded() const {
  TBdoKeoForwarded entry = FForwarded;
  entry.TransferWay = ChosenWay();
  // Cards are used only when their kind fits the chosen way. With KPO cards still in the grid and
  // export chosen, bwcNone is passed, and BdoTakeWayCard clears both ids and the card number.
  BdoTakeWayCard(entry, BdoWayCardKind(entry.TransferWay) == FCardsKind ? FCardsKind : bwcNone, Cards(),
                 SelectedCardIndex());
  entry.WasteMass = RoundBdoMass(FMass->Value());
  entry.TransportDate = BdoEditedDay(FDate);
  entry.AdditionalInfo = TrimText(FInfo->text());
  return entry;
}

bool TfrmBdoKeoEntry::Save() {
  // Checked again although the button is disabled, because Save is public and can be called
  // without it.
  if (!FContext.Access.CanEdit()) {
    SetStatus(FContext.Access.ReadOnlyReason(), true);
    return false;
  }
  QString problem;
  // Stays true for a forwarded entry, which can be created but not changed.
  bool creating = true;
  std::function<void()> send;
  switch (FMode) {
  case kemGenerated: {
    const TBdoKeoGenerated entry = EditedGenerated();
    problem = ValidateKeoGenerated(entry);
    creating = IsNewKeoGenerated(entry);
    // The entry is captured by copy: send runs after the switch, when the local one is gone. The
    // flag must be set before this line, as its value is copied too.
    send = [this, entry, creating] {
      if (creating) {
        // A create keeps the register's answer, which becomes the caller's entry; an update keeps
        // the entry as it was sent.
        FGenerated = FApi->CreateKeoGenerated(entry);
      } else {
        FApi->UpdateKeoGenerated(entry);
        FGenerated = entry;
      }
    };
    break;
  }
  case kemExcavated: {
    const TBdoKeoExcavated entry = EditedExcavated();
    problem = ValidateKeoExcavated(entry);
    creating = IsNewKeoExcavated(entry);
    send = [this, entry, creating] {
      if (creating) {
        FExcavated = FApi->CreateKeoExcavated(entry);
      } else {
        FApi->UpdateKeoExcavated(entry);
        FExcavated = entry;
      }
    };
    break;
  }
  case kemForwarded: {
    const TBdoKeoForwarded entry = EditedForwarded();
    problem = ValidateKeoForwarded(entry);
    send = [this, entry] { FForwarded = FApi->CreateKeoForwarded(entry); };
    break;
  }
  }
  if (!problem.isEmpty()) {
    SetStatus(problem, true);
    return false;
  }
  // Only a create can leave a second entry behind when it is repeated after an unclear failure, so
  // it goes through FCreate with the confirmation. An update addresses a stored entry and runs as
  // a plain call. Nothing has been sent before this point.
  if (!(creating ? FCreate.Run(this, FConfirm, send) : RunBdoCall(this, send, QString())))
    return false;
  done(mrOk);
  return true;
}
