#pragma once
// The transfer-card list of either kind (KPO, KPOK) over one core: the
// cards of the filters, the focused card's details read once between two
// loads, the commands and the register's decisions, with what differs
// between the kinds in a table of its own.

#include "uAppGridSearch.h"
#include "uBdoApi.h"
#include "uBdoCardList.h"
#include "uBdoPrintouts.h"
#include "uBdoQuestions.h"
#include "uBdoUpdateBodies.h"
#include "uBdoWindowClient.h"

#include <QHash>
#include <QList>
#include <QTime>

#include <functional>

// What differs between the transfer-card lists.
template <typename TCard, typename TMode> struct TBdoTransferListSpec {
  QString TCard::*Id = nullptr;
  TBdoKpoActions (*Allowed)(const TCard&) = nullptr;
  // The editor's modes the list opens it in.
  TMode View{}, Planned{}, Approved{}, Revise{}, Carrier{};
  // The mode of a transport confirmed in the editor where TransportInEditor
  // says so; elsewhere the transport is confirmed after a question.
  TMode Transport{};
  std::function<bool(const TCard&)> TransportInEditor{};
  // The caption of the other card list's button.
  QString OtherCaption{};
  // The kind's short name in the printouts' names ("KPO").
  QString PrintKind{};
  TBdoCardFilterWidths FilterWidths{};
  int SearchWidth = 200;
  // A filter of the window's own named before the role and year in the
  // count; null for none.
  std::function<QString()> LeadingFilter{};
  std::function<TBdoList<TCard>(TBdoWindowClient&, TBdoCardRole, int AYear, TBdoCardStatuses)> Search{};
  // The register's card of a list item, read under the operation ReadName.
  std::function<TCard(TBdoWindowClient&, const TCard& AItem)> Read{};
  QString ReadName{};
  // After the list item completed the read: what only this kind adds; may be null.
  std::function<void(TBdoWindowClient&, TCard& ACard, const TCard& AItem)> Complete{};
  // A new card of the sender of the filters.
  std::function<TCard()> MakeNew{};
  // The details between the card's number and its remarks (": masa ...").
  std::function<QString(const TCard&)> Details{};
  // After the corrected mass: where the waste came from; may be null.
  std::function<QString(const TCard&)> Place{};
  // The mass in the question before the approval.
  std::function<QString(const TCard&)> ApproveMass{};
  // The register's calls of the decisions that need no more input.
  std::function<QByteArray(TBdoWindowClient&, const TCard&, bool AConfirmation)> Print{};
  std::function<void(TBdoWindowClient&, const QString& AId)> Delete{};
  std::function<void(TBdoWindowClient&, const QString& AId)> Approve{};
  std::function<void(TBdoWindowClient&, const QString& AId)> GenerateConfirmation{};
  std::function<void(TBdoWindowClient&, const QString& AId)> ConfirmTransport{};
};

template <typename TCard, typename TMode> class TBdoTransferListCore : public TBdoCardListCore {
public:
  using TSpec = TBdoTransferListSpec<TCard, TMode>;
  // The card editor: true when it saved the card in the register; the card
  // then holds the saved card.
  using TEditorFunc = std::function<bool(TCard& ACard, TMode AMode)>;
  // The decision dialog: true when the decision was sent.
  using TActionFunc = std::function<bool(const TCard& ACard, TBdoKpoAction AAction)>;

  TBdoTransferListCore(TAppCodeForm* AForm, const TBdoContext& AContext, const QDate& AToday)
      : TBdoCardListCore(AForm, AContext, AToday) {}

  // The hooks, set to the program's own windows by the list.
  TEditorFunc Editor;
  TActionFunc ActionEditor;
  TBdoConfirmFunc Confirm = BdoAskConfirm();
  std::function<bool()> SettingsEditor;
  // Opens the other card list; its button shows only while it is set.
  std::function<void(const TBdoContext&)> OtherList;

  // The command row, the filters (AOwnFilters adds the list's own first; may
  // be null), the grid, the details line; then the first load when ALoad.
  void Build(TSpec ASpec, TAppLayoutGroup* ABody, const std::function<void(TAppLayoutGroup*)>& AOwnFilters,
             bool ALoad) {
    FSpec = std::move(ASpec);
    TCommands commands;
    commands.New = [this] { NewCard(); };
    commands.Open = [this] { OpenCard(); };
    commands.Run = [this](TBdoKpoAction AAction) { Execute(AAction); };
    commands.Refresh = [this] { Refresh(); };
    commands.Other = [this] {
      if (OtherList)
        OtherList(Context());
    };
    commands.Settings = [this] { EditSettings(); };
    FButtons = AddCommandRow(ABody, FSpec.OtherCaption, commands);
    TAppLayoutGroup* filters = Form()->AddPanel(ABody, ldHorizontal);
    if (AOwnFilters)
      AOwnFilters(filters);
    AddFilters(
        filters, [this] { LoadCards(QString(), true); }, FSpec.FilterWidths);
    AddCardGrid(
        ABody, 360,
        [this] {
          ShowDetails();
          UpdateActions();
        },
        [this] { OpenCard(); });
    FGridSearch = new TAppGridSearch(Form(), filters, {View()}, FSpec.SearchWidth);
    FDetailsLabel = Form()->AddLabel(ABody, QString(), false);
    FDetailsLabel->setWordWrap(true);
    UpdateActions();
    if (CheckReady() && ALoad)
      LoadCards(QString());
  }

  const QList<TCard>& Items() const { return FItems; }
  const TCommandButtons& Buttons() const { return FButtons; }
  TAppLabel* DetailsLabel() const { return FDetailsLabel; }
  TAppGridSearch* GridSearch() const { return FGridSearch; }

  // The cards of the filters. A refusal before the read (the rights, the
  // settings) leaves the rows that were shown beside its reason, but for a
  // change of the filters (AOtherFilters), whose rows would no longer match.
  bool LoadCards(const QString& ASelectId, bool AOtherFilters = false) {
    if (!CheckReady()) {
      if (AOtherFilters) {
        FItems.clear();
        FDetails.clear();
        FillCards(FItems, QString(), FSpec.Id);
      }
      return false;
    }
    const TBdoCardRole role = SelectedRole();
    const int year = SelectedYear();
    const TBdoCardStatuses statuses = SelectedStatuses();
    TBdoList<TCard> found;
    if (!RunBdoCall(
            Form(), [&] { found = FSpec.Search(Client(), role, year, statuses); }, QString()))
      return false;
    FItems = std::move(found.Items);
    FDetails.clear();
    FillCards(FItems, ASelectId, FSpec.Id);
    // Written last, after whatever the details fetch left there.
    ShowLoaded(static_cast<int>(FItems.size()), found.Capped, found.StoppedMessage(),
               FSpec.LeadingFilter ? FSpec.LeadingFilter() : QString());
    return true;
  }
  bool Refresh() {
    const int index = SelectedIndex();
    return LoadCards(index >= 0 ? FItems[index].*FSpec.Id : QString());
  }

  int SelectedIndex() const { return FocusedIndex(static_cast<int>(FItems.size())); }
  bool SelectCard(const QString& AId) { return FocusIndex(IndexOfCard(FItems, AId, FSpec.Id)); }
  TBdoKpoActions SelectedActions() const {
    const int index = SelectedIndex();
    return index >= 0 ? FSpec.Allowed(FItems[index]) : TBdoKpoActions{};
  }

  // The full card of a list element, fetched once between two loads.
  TCard CardDetails(int AIndex) {
    const TCard& item = FItems[AIndex];
    const QString id = item.*FSpec.Id;
    if (const auto it = FDetails.constFind(id); it != FDetails.constEnd())
      return *it;
    // The search named no id (the contract lets it): the card cannot be asked for.
    if (NormalizeBdoId(id).isEmpty())
      throw EBdoApiError(BdoUnexpectedFormatText(FSpec.ReadName));
    TCard card = FSpec.Read(Client(), item);
    CompleteDetails(card, item);
    // What the list carried where the card's read did not.
    BdoTakeCarried(card, item);
    if (card.CardNumber.isEmpty())
      card.CardNumber = item.CardNumber;
    if (FSpec.Complete)
      FSpec.Complete(Client(), card, item);
    FDetails.insert(id, card);
    return card;
  }

  // Commands.

  bool NewCard() {
    if (!Context().Access.CanEdit() || !CheckReady() || !Editor)
      return false;
    TCard card = FSpec.MakeNew();
    card.PlannedTransportTime = QDateTime(Today().addDays(1), QTime(8, 0));
    if (!Editor(card, FSpec.Planned))
      return false;
    LoadCards(card.*FSpec.Id);
    return true;
  }

  bool OpenCard() {
    TCard card;
    if (!FocusedDetails(card))
      return false;
    const TMode mode = OpenMode(FSpec.Allowed(card), FSpec.View, FSpec.Planned, FSpec.Approved);
    if (!Editor)
      return false;
    const bool saved = Editor(card, mode);
    if (mode == FSpec.View || !saved)
      return false;
    LoadCards(card.*FSpec.Id);
    return true;
  }

  bool Execute(TBdoKpoAction AAction) {
    return TBdoCardListCore::Execute(
        AAction, Target(FItems, FSpec.Id, FSpec.Allowed), [this, AAction] { return RunAction(AAction); },
        [this](const QString& AKeepId) { return LoadCards(AKeepId); });
  }

  bool EditSettings() {
    return TBdoCardListCore::EditSettings(SettingsEditor,
                                          [this](const QString& AId) { return LoadCards(AId); });
  }

private:
  void ShowDetails() {
    const int index = SelectedIndex();
    if (index < 0) {
      FDetailsLabel->setText(FItems.isEmpty() ? QStringLiteral("Brak kart dla wybranych filtrów.")
                                              : QString());
      return;
    }
    TCard card;
    if (!RunBdoCall(
            Form(), [&] { card = CardDetails(index); }, QString())) {
      FDetailsLabel->setText(QString());
      return;
    }
    QString text = QStringLiteral("Karta ") + NumberText(card.CardNumber) + FSpec.Details(card);
    if (card.CorrectedWasteMass.value_or(0) > 0)
      text +=
          QStringLiteral(", masa po korekcie przejmującego ") + FormatBdoMass(*card.CorrectedWasteMass, true);
    if (FSpec.Place)
      text += FSpec.Place(card);
    FDetailsLabel->setText(text + RemarksText(card.Status, card.Remarks) + QLatin1Char('.'));
  }

  void UpdateActions() {
    UpdateCommands(FButtons, SelectedIndex() >= 0, static_cast<bool>(OtherList), SelectedActions());
  }

  // The full focused card; refusals and failures on the status line.
  bool FocusedDetails(TCard& ACard) {
    const int index = SelectedIndex();
    if (index < 0)
      return RefuseNoCard(Form());
    return RunBdoCall(
        Form(), [&] { ACard = CardDetails(index); }, QString());
  }

  bool RunAction(TBdoKpoAction AAction) {
    TCard card;
    if (!FocusedDetails(card))
      return false;
    // Settings made incomplete elsewhere stop the action before any question.
    if (AAction != bkaPrint && AAction != bkaPrintConfirmation &&
        !RunBdoCall(
            Form(), [this] { Api(); }, QString()))
      return false;
    const QString id = card.*FSpec.Id;
    const QString number = NumberText(card.CardNumber);
    const auto call = [this, &id](const std::function<void(TBdoWindowClient&, const QString&)>& AProc) {
      return RunBdoCall(
          Form(), [&] { AProc(Client(), id); }, QString());
    };
    const auto edit = [this, &card](TMode AMode) { return Editor && Editor(card, AMode); };
    switch (AAction) {
    case bkaEditPlanned:
    case bkaEditApproved: return false;
    case bkaWithdraw:
    case bkaConfirmReceive:
    case bkaReject: return ActionEditor && ActionEditor(card, AAction);
    case bkaRevise: return edit(FSpec.Revise);
    case bkaPrint:
    case bkaPrintConfirmation: {
      const bool confirmation = AAction == bkaPrintConfirmation;
      QByteArray bytes;
      if (!RunBdoCall(
              Form(), [&] { bytes = FSpec.Print(Client(), card, confirmation); }, QString()))
        return false;
      const QString kind =
          confirmation ? QStringLiteral("Potwierdzenie ") + FSpec.PrintKind : FSpec.PrintKind;
      return OpenPrintout(BdoPrintoutName(kind, number), bytes);
    }
    case bkaDelete: return Ask(DeleteQuestion()) && call(FSpec.Delete);
    case bkaApprove:
      return Ask(ApproveQuestion(FSpec.ApproveMass(card), card.WasteCode)) && call(FSpec.Approve);
    case bkaGenerateConfirmation:
      if (card.Role == bcrCarrier)
        return edit(FSpec.Carrier);
      return Ask(ConfirmationQuestion(number)) && call(FSpec.GenerateConfirmation);
    case bkaConfirmTransport:
      if (FSpec.TransportInEditor && FSpec.TransportInEditor(card))
        return edit(FSpec.Transport);
      return Ask(TransportQuestion(number)) && call(FSpec.ConfirmTransport);
    }
    return false;
  }

  bool Ask(const QString& AQuestion) const { return TBdoCardListCore::Ask(Confirm, AQuestion); }

  TSpec FSpec;
  TCommandButtons FButtons;
  TAppGridSearch* FGridSearch = nullptr;
  TAppLabel* FDetailsLabel = nullptr;
  QList<TCard> FItems;
  QHash<QString, TCard> FDetails;
};
