/*
 * Shows the waste record cards of a year with their entries in tabs for generated, excavated,
 * forwarded, collected and treated waste. Nearly all the work is done by FCore: the constructor
 * hands it functions for searching, reading, printing and deleting cards, and AddTabs describes
 * how each kind of entry is loaded, shown, summed, edited and deleted. Dialogs are reached through
 * function members of the form, whose addresses FCore receives and which the constructor body then
 * fills. A card appears as listed at first, and values from its own read are merged in later.
 */
#include "uBdoKeoListForm.h"

#include "uAppDateText.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeoCardForm.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoKeokListForm.h"
#include "uBdoKeyedGrid.h"
#include "uBdoQuestions.h"
#include "uBdoUpdateBodies.h"
#include "uBdoWindowClient.h"

#include <QComboBox>
#include <QPushButton>

namespace {

using enum TBdoColumnKind;

// "Usunąć wpis „Wytworzone odpady” z 01.02.2024 (0,1000 Mg)?"
QString DatedQuestion(const char16_t* AName, const QDateTime& ADate, const std::optional<double>& AMass) {
  return QStringLiteral("Usunąć wpis „%1” z %2 (%3)?")
      .arg(QString::fromUtf16(AName), DateText(ADate), BdoMassText(AMass));
}

} // namespace

// FCore is given the addresses of FCardEditor, FConfirm and FOpenMunicipal, not their values, so
// the functions assigned in the body below are the ones it finds when it calls them.
TfrmBdoKeoList::TfrmBdoKeoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty ewidencji odpadów"), AContext.Subtitle()),
      FCore(
          this, AContext, AToday,
          {.Id = &TBdoKeo::KeoId,
           .ReplaceDescription = true,
           .CountText = QStringLiteral("Kart ewidencji odpadów w %1 r.: %2."),
           .DeleteQuestion = QStringLiteral("Usunąć kartę ewidencji odpadów %1 (%2) z BDO?"),
           .PrintKind = QStringLiteral("KEO"),
           .Api = [](TBdoWindowClient& AClient) -> TBdoApi& { return AClient.Api(); },
           .Search = &TBdoApi::SearchKeo,
           .Read =
               [](TBdoApi& AApi, const TBdoKeo& AListed) {
                 // The card is read afresh, so the caller works with the register's present state
                 // and not with the listed row.
                 TBdoKeo fresh = AApi.GetKeo(AListed.KeoId);
                 // What the list carried where the card's read did not.
                 BdoTakeCarried(fresh, AListed);
                 // The waste code and its description are taken from the list whatever the read
                 // returned. TakeRead below goes the other way and fills the listed card from a
                 // read.
                 fresh.WasteCode = AListed.WasteCode;
                 fresh.WasteCodeDescription = AListed.WasteCodeDescription;
                 return fresh;
               },
           .YearOf = [](TBdoApi& AApi, const QString& AId) { return AApi.GetKeo(AId).Year; },
           .TakeRead =
               [](TBdoKeo& AListed, const TBdoKeo& ARead) {
                 // Known from then on where the card's read carried it.
                 BdoTakeCarried(AListed, ARead);
                 // These two are taken over without a test: the columns for activities and mass
                 // stay blank until the card has been read, so the listed values are of no use
                 // there.
                 AListed.Activities = ARead.Activities;
                 AListed.WasteMass = ARead.WasteMass;
                 // The code's id and text are filled only where the list left them out (0 or
                 // empty); a value the list did carry stays.
                 if (AListed.WasteCodeId == 0)
                   AListed.WasteCodeId = ARead.WasteCodeId;
                 if (AListed.WasteCode.isEmpty())
                   AListed.WasteCode = ARead.WasteCode;
                 // No read carries the name: only a card saved here knows it.
                 if (!ARead.InstallationName.isEmpty())
                   AListed.InstallationName = ARead.InstallationName;
               },
           .MakeNew =
               [](int AYear) {
                 TBdoKeo card;
                 NewKeo(card, AYear);
                 return card;
               },
           .Delete = &TBdoApi::DeleteKeo,
           .Print = &TBdoApi::PrintKeo,
           .Editor = &FCardEditor,
           .Confirm = &FConfirm,
           .DescriptionWidth = 330,
           .Columns =
               {{.Caption = u"Działalność",
                 .Value =
                     [](const TBdoKeo& ACard, bool ARead) {
                       // Each activity gives three things: its code, whether the card has it, and
                       // whether that is not known. This keeps an activity the register did not
                       // send apart from one it denied.
                       std::vector<TBdoFlagOfCell> flags;
                       for (TBdoKeoActivity a : {bkeGenerating, bkeCollecting, bkeSalvage, bkeNeutralization})
                         flags.push_back({KeoActivityCode(a), ACard.Activities.Contains(a),
                                          BdoNotKnown(ACard.Unread, KeoActivityMember(a))});
                       // Before the card is read the cell is blank, so a card not yet read does
                       // not look like one without activities.
                       return ARead ? BdoFlagsCell(flags) : QString();
                     }},
                {.Caption = u"Masa [Mg]",
                 .Kind = Mass,
                 .Value = [](const TBdoKeo& ACard,
                             bool ARead) { return ARead ? BdoMassCell(ACard.WasteMass) : QVariant(); }},
                {.Caption = u"Kod „ex”",
                 .Width = 200,
                 .Value =
                     [](const TBdoKeo& ACard, bool) {
                       // Does not wait for the card's read, unlike the two columns before it; a
                       // flag that was not sent is covered by Unread.
                       return BdoFlagCell(ACard.WasteCodeExtended, ACard.Unread, "WasteCodeExtended",
                                          ACard.WasteCodeExtendedDescription);
                     }}},
           .OtherCaption = QStringLiteral("Odpady komunalne (KEOK)..."),
           .OtherList = &FOpenMunicipal}) {
  setObjectName(QStringLiteral("frmBdoKeoList"));

  // Each editor takes the client inside a guarded call: settings changed
  // elsewhere end on the status line.
  FCardEditor = FCore.GuardedEditor(&TfrmBdoKeoCard::Execute);
  // The Execute functions for entries return true only when the register took the entry, and then
  // leave it in their last argument, so the wrapped editor can report a change by its result.
  FGeneratedEditor = FCore.GuardedEditor(&TfrmBdoKeoEntry::ExecuteGenerated);
  FExcavatedEditor = FCore.GuardedEditor(&TfrmBdoKeoEntry::ExecuteExcavated);
  FForwardedEditor = FCore.GuardedEditor(&TfrmBdoKeoEntry::ExecuteForwarded);
  FCollectedEditor = FCore.GuardedEditor(&TfrmBdoKeoReceive::ExecuteCollected);
  FTreatedEditor = FCore.GuardedEditor(&TfrmBdoKeoReceive::ExecuteTreated);
  // Kept in a member that FCore reaches by address, so the question can be replaced by another
  // function after construction.
  FConfirm = BdoAskConfirm();
  FOpenMunicipal = &TfrmBdoKeokList::Open;

  resize(BdoKeoListClientWidth, BdoKeoListClientHeight);
  AddTabs();
  // The tabs are described first, so the core knows all of them when it builds the window. Build
  // hands back the button for the municipal cards.
  FMunicipalButton = FCore.Build(this);
  // Asked for after Build, and for these two tabs alone: they are the ones marked Editable, the
  // others let entries be added and deleted but not changed.
  FEditGeneratedButton = FCore.EditButton(kpGenerated);
  FEditExcavatedButton = FCore.EditButton(kpExcavated);
  UpdateButtons();
  // With ALoad false the window opens without asking the register, and CheckReady is not called
  // either.
  if (ALoad && FCore.CheckReady())
    LoadCards(QString());
  AfterConstruction();
}

TfrmBdoKeoList::~TfrmBdoKeoList() = default;

void TfrmBdoKeoList::AddTabs() {
  // Each description ties a list call (Load) to the member that holds its entries (Entries), and
  // the editor is again passed by address. The types must agree: the columns, the mass, the editor
  // and the delete call of a tab all work on the same entry type.
  FCore.AddTab(TCore::TEntryTab<TBdoKeoGenerated>{
      .Caption = u"Wytworzone",
      .SumText = u"Wpisów: %1, wytworzono razem %2.",
      .Columns = {{.Caption = u"Data wytworzenia",
                   .Kind = DateTime,
                   .Width = 110,
                   .Value = [](const TBdoKeoGenerated& AEntry) { return AEntry.ManufactureDate; }},
                  {.Caption = u"Instalacja [Mg]",
                   .Kind = Mass,
                   .Width = 110,
                   .Value = BdoMassValue(&TBdoKeoGenerated::MassInstallation)},
                  {.Caption = u"Poza instalacją [Mg]",
                   .Kind = Mass,
                   .Width = 120,
                   .Value = BdoMassValue(&TBdoKeoGenerated::MassExcludingInstallation)},
                  {.Caption = u"Razem [Mg]",
                   .Kind = Mass,
                   .Value =
                       [](const TBdoKeoGenerated& AEntry) {
                         // The same total serves this column, the sum under the tab and the delete
                         // question, so the three agree even though an entry has two masses.
                         return BdoMassCell(KeoGeneratedTotalMass(AEntry));
                       }},
                  {.Caption = u"Instalacja", .Width = 220, .Value = &TBdoKeoGenerated::InstallationName},
                  {.Caption = u"Z usług",
                   .Width = 70,
                   .Value =
                       [](const TBdoKeoGenerated& AEntry) {
                         // An unread flag is passed on as such, so a list that left it out need
                         // not show the entry as not coming from services.
                         return BdoFlagCell(AEntry.WasteFromServices, AEntry.Unread, "WasteFromServices",
                                            QStringLiteral("tak"));
                       }}},
      .Entries = &FGenerated,
      .Load = &TBdoApi::KeoGenerated,
      .Mass = &KeoGeneratedTotalMass,
      .MakeNew =
          [](const TBdoKeo& ACard) {
            // Only the card's id is set. The dialog fills the rest: with no day it starts today,
            // and with no installation name it offers the card's.
            TBdoKeoGenerated entry;
            entry.KeoId = ACard.KeoId;
            return entry;
          },
      .Editor = &FGeneratedEditor,
      .Editable = true,
      .DeleteQuestion =
          [](const TBdoKeoGenerated& AEntry) {
            // The question names the total, because the entry's two masses may both be set and one
            // alone would not describe what is deleted.
            return DatedQuestion(u"Wytworzone odpady", AEntry.ManufactureDate, KeoGeneratedTotalMass(AEntry));
          },
      .Delete = &TBdoApi::DeleteKeoGenerated});
  // Holds one mass per entry, so the member itself serves as the sum's source, and the date column
  // shows the day without a time.
  FCore.AddTab(TCore::TEntryTab<TBdoKeoExcavated>{
      .Caption = u"Wydobyte",
      .SumText = u"Wpisów: %1, wydobyto ze składowiska razem %2.",
      .Columns = {{.Caption = u"Data wydobycia",
                   .Kind = Date,
                   .Width = 110,
                   .Value = [](const TBdoKeoExcavated& AEntry) { return AEntry.ExcavatedDate.date(); }},
                  {.Caption = u"Masa [Mg]",
                   .Kind = Mass,
                   .Value = BdoMassValue(&TBdoKeoExcavated::WasteMass)},
                  {.Caption = u"Instalacja", .Width = 300, .Value = &TBdoKeoExcavated::InstallationName}},
      .Entries = &FExcavated,
      .Load = &TBdoApi::KeoExcavated,
      .Mass = &TBdoKeoExcavated::WasteMass,
      .MakeNew =
          [this](const TBdoKeo& ACard) {
            TBdoKeoExcavated entry;
            entry.KeoId = ACard.KeoId;
            // The year is read when the entry is made, not when the tab is added, so it follows
            // the year the user has chosen since.
            const int year = SelectedYear();
            const QDate today = FCore.Today();
            // Gives a day inside the chosen year: with today 10.03.2025 and the year 2025 the
            // entry starts on 10.03.2025, with the year 2024 on 31.12.2024. As the day is valid,
            // the dialog shows it and does not put today in its place.
            entry.ExcavatedDate = QDateTime(year == today.year() ? today : QDate(year, 12, 31), QTime(0, 0));
            return entry;
          },
      .Editor = &FExcavatedEditor,
      .Editable = true,
      .DeleteQuestion =
          [](const TBdoKeoExcavated& AEntry) {
            return DatedQuestion(u"Wydobyte odpady", AEntry.ExcavatedDate, AEntry.WasteMass);
          },
      .Delete = &TBdoApi::DeleteKeoExcavated});
  // There is no MakeNew and no Editable here: ExecuteForwarded starts from a blank entry and takes
  // the card's id from the card, and a stored entry is not changed.
  FCore.AddTab(TCore::TEntryTab<TBdoKeoForwarded>{
      .Caption = u"Przekazane",
      .SumText = u"Wpisów: %1, przekazano razem %2.",
      .Columns =
          {{.Caption = u"Sposób przekazania",
            .Width = 280,
            .Value = [](const TBdoKeoForwarded& AEntry) { return TransferWayName(AEntry.TransferWay); }},
           {.Caption = u"Karta KPO", .Width = 150, .Value = &TBdoKeoForwarded::KpoCardNumber},
           {.Caption = u"Masa [Mg]", .Kind = Mass, .Value = BdoMassValue(&TBdoKeoForwarded::WasteMass)},
           {.Caption = u"Data transportu",
            .Kind = DateTime,
            .Width = 110,
            .Value = &TBdoKeoForwarded::TransportDate}},
      .Entries = &FForwarded,
      .Load = &TBdoApi::KeoForwarded,
      .Mass = &TBdoKeoForwarded::WasteMass,
      .Editor = &FForwardedEditor,
      .DeleteQuestion =
          [](const TBdoKeoForwarded& AEntry) {
            // A forwarded entry is named by its transfer card's number instead of a date, the same
            // number the second column shows.
            return BdoEntryDeleteQuestion(u"Przekazane odpady", AEntry.KpoCardNumber, AEntry.WasteMass);
          },
      .Delete = &TBdoApi::DeleteKeoForwarded});
  // Mirrors the forwarded tab from the receiving side. It too has no MakeNew or Editable, but it
  // shows the installation as well.
  FCore.AddTab(TCore::TEntryTab<TBdoKeoCollected>{
      .Caption = u"Przyjęte",
      .SumText = u"Wpisów: %1, przyjęto razem %2.",
      .Columns =
          {{.Caption = u"Sposób przejęcia",
            .Width = 280,
            .Value = [](const TBdoKeoCollected& AEntry) { return CollectionWayName(AEntry.CollectionWay); }},
           {.Caption = u"Karta KPO", .Width = 150, .Value = &TBdoKeoCollected::KpoCardNumber},
           {.Caption = u"Masa [Mg]", .Kind = Mass, .Value = BdoMassValue(&TBdoKeoCollected::WasteMass)},
           {.Caption = u"Data przejęcia",
            .Kind = DateTime,
            .Width = 110,
            .Value = &TBdoKeoCollected::CollectedDate},
           {.Caption = u"Instalacja", .Width = 200, .Value = &TBdoKeoCollected::InstallationName}},
      .Entries = &FCollected,
      .Load = &TBdoApi::KeoCollected,
      .Mass = &TBdoKeoCollected::WasteMass,
      .Editor = &FCollectedEditor,
      .DeleteQuestion =
          [](const TBdoKeoCollected& AEntry) {
            return BdoEntryDeleteQuestion(u"Przyjęte odpady", AEntry.KpoCardNumber, AEntry.WasteMass);
          },
      .Delete = &TBdoApi::DeleteKeoCollected});
  // The columns come from a shared template, which needs to be told only the date member and that
  // its time is shown too.
  FCore.AddTab(TCore::TEntryTab<TBdoKeoTreated>{
      .Caption = u"Przetwarzane",
      .SumText = u"Wpisów: %1, przetworzono razem %2.",
      .Columns = BdoTreatmentColumns<TBdoKeoTreated>(&TBdoKeoTreated::TreatedDate, TBdoColumnKind::DateTime),
      .Entries = &FTreated,
      .Load = &TBdoApi::KeoTreated,
      .Mass = &TBdoKeoTreated::WasteMass,
      .Editor = &FTreatedEditor,
      .DeleteQuestion =
          [](const TBdoKeoTreated& AEntry) {
            // A treated entry has no transfer card number here, so the question names the kind of
            // treatment together with the mass.
            return BdoEntryDeleteQuestion(u"Przetwarzane odpady", TreatmentKindName(AEntry.Kind),
                                          AEntry.WasteMass);
          },
      .Delete = &TBdoApi::DeleteKeoTreated});
}
