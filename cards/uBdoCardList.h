#pragma once
// What the register's transfer-card lists share: the role, year and status
// filters, the window's client, the test before reading, the action buttons
// shown over every status of the role and enabled by the focused card and
// the user's rights, and the run of an action with its reload and the texts
// it leaves on the status line.

#include "uAppCodeForm.h"
#include "uAppIcons.h"
#include "uBdoKeyedGrid.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"
#include "uBdoWindowClient.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QPushButton;

// The widths of "Karty:", "Rok transportu:" and "Status:".
struct TBdoCardFilterWidths {
  int Role = 260;
  int Year = 140;
  int Status = 220;
};

class TBdoCardListCore {
public:
  TBdoCardListCore(TAppCodeForm* AForm, const TBdoContext& AContext, const QDate& AToday);

  TAppCodeForm* Form() const { return FForm; }
  const TBdoContext& Context() const { return FContext; }
  const QDate& Today() const { return FToday; }
  TBdoWindowClient& Client() { return FClient; }
  // The window's client; incomplete settings raise EBdoError.
  TBdoApi& Api() { return FClient.Api(); }

  // "Karty:", "Rok transportu:" and "Status:"; each change runs AOnChange.
  void AddFilters(TAppLayoutGroup* ARow, std::function<void()> AOnChange,
                  const TBdoCardFilterWidths& AWidths = {});
  QComboBox* RoleCombo() const { return FRole; }
  QComboBox* YearCombo() const { return FYear; }
  QComboBox* StatusCombo() const { return FStatus; }
  TBdoCardRole SelectedRole() const;
  int SelectedYear() const;
  TBdoCardStatuses SelectedStatuses() const;
  // Chooses the three items without their change handlers (no item for a year
  // that is not listed, "Wszystkie statusy" for bcsUnknown).
  void SetFilter(TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus);
  // "przekazujący, 2026" as the count names the filters, after ALeading (a
  // filter of the window's own) when it is not empty.
  QString FilterText(const QString& ALeading = {}) const;

  // The view right, the receive right, complete settings; the first refusal
  // goes to the status line as an error.
  bool CheckReady();

  // The card grid: the hidden key "Nr" and the card columns. A focus change
  // runs AOnFocus; a double click or a plain Enter runs AOnOpen.
  void AddCardGrid(TAppLayoutGroup* AParent, int AHeight, std::function<void()> AOnFocus,
                   std::function<void()> AOnOpen);
  TAppGrid* Grid() const { return FGrid; }
  TAppGridView* View() const { return FView; }
  // One row per card; the card whose id (AId) is ASelectId, normalised, is
  // focused, else the first. Ends with the focus handler.
  template <typename TCard>
  void FillCards(const QList<TCard>& ACards, const QString& ASelectId, QString TCard::*AId) {
    const int keep = IndexOfCard(ACards, ASelectId, AId);
    FKeyed->Fill(
        static_cast<int>(ACards.size()), [&](int i) { FillCardRow(i, ACards[i]); }, keep);
  }
  // The index of the first card whose id is AId normalised; -1 without one.
  template <typename TCard>
  static int IndexOfCard(const QList<TCard>& ACards, const QString& AIdText, QString TCard::*AId) {
    const QString id = AIdText.isEmpty() ? QString() : NormalizeBdoId(AIdText);
    return id.isEmpty() ? -1 : IndexOfBdoRecord(ACards, AId, id);
  }
  // The focused card's index below ACount; -1 without one.
  int FocusedIndex(int ACount) const;
  bool FocusIndex(int AIndex);

  // The command row, wrapping when narrow: "Nowa karta", "Otwórz", the
  // action buttons, "Odśwież", the button of the other card list (AOtherCaption)
  // and "Ustawienia BDO...", shown with any right on the register settings.
  struct TCommands {
    std::function<void()> New, Open, Refresh, Other, Settings;
    std::function<void(TBdoKpoAction)> Run;
  };
  struct TCommandButtons {
    QPushButton* New = nullptr;
    QPushButton* Open = nullptr;
    QPushButton* Refresh = nullptr;
    QPushButton* Other = nullptr;
    QPushButton* Settings = nullptr;
  };
  TCommandButtons AddCommandRow(TAppLayoutGroup* AParent, const QString& AOtherCaption,
                                const TCommands& ACommands);
  // "Nowa karta" only for the sender, "Otwórz" with a focused card, the other
  // list's button while it can be opened, the action buttons.
  void UpdateCommands(const TCommandButtons& AButtons, bool AFocused, bool AOtherShown,
                      TBdoKpoActions ASelected);

  // The button of an action, tagged with it; AOnClick runs the action.
  QPushButton* AddActionButton(TAppLayoutGroup* ARow, TBdoKpoAction AAction, const QString& ACaption,
                               TAppIcon AIcon, std::function<void(TBdoKpoAction)> AOnClick);
  QPushButton* ActionButton(TBdoKpoAction AAction) const;

  // The rights an action needs beyond the card's life cycle; empty when the user has them.
  QString RightsRefusal(TBdoKpoAction AAction) const;
  // Shows each action button that the role allows in some status, and enables
  // it when the focused card allows it and the user may run it (with complete
  // settings, but for the printouts).
  void UpdateActionButtons(TBdoKpoActions ASelected, bool ASettingsComplete);

  // The count of a load, or the warning that the list stopped at the page cap
  // or at an answer that was no page (AMalformed, the error of that answer).
  void ShowLoaded(int ACount, bool ACapped, const QString& AMalformed, const QString& ALeadingFilter = {});
  // After a change of appearance: the capped warning, while shown, keeps its colour.
  void ThemeChanged();

  // The run of an action on the focused card: refusals for no card, an action
  // its status does not allow and missing rights; then ARun; after a done
  // action other than a printout the reload with the card to keep (none after
  // a delete) and "Wykonano w BDO: %s.", or the reload's failure beside it.
  struct TActionTarget {
    bool Focused = false;
    TBdoKpoActions Allowed;
    TBdoCardStatus Status = bcsUnknown;
    QString Id;
  };
  bool Execute(TBdoKpoAction AAction, const TActionTarget& ATarget, const std::function<bool()>& ARun,
               const std::function<bool(const QString& AKeepId)>& AReload);

  // The target of an action: the focused card of ACards, if any.
  template <typename TCard> TActionTarget Target(const QList<TCard>& ACards, QString TCard::*AId,
                                                 TBdoKpoActions (*AAllowed)(const TCard&)) const {
    TActionTarget target;
    const int index = FocusedIndex(static_cast<int>(ACards.size()));
    if (index >= 0) {
      target.Focused = true;
      target.Allowed = AAllowed(ACards[index]);
      target.Status = ACards[index].Status;
      target.Id = ACards[index].*AId;
    }
    return target;
  }

  // A card read from the register completed from its list item: what the
  // list knows better (the role searched, names, code texts, modification
  // time, the status where the read gave none) and the own company's name
  // when it carries the waste itself.
  template <typename TCard> void CompleteDetails(TCard& ACard, const TCard& AItem) const {
    ACard.Role = AItem.Role;
    ACard.StatusText = AItem.StatusText;
    ACard.SenderName = AItem.SenderName;
    ACard.ReceiverName = AItem.ReceiverName;
    ACard.WasteCode = AItem.WasteCode;
    ACard.WasteCodeDescription = AItem.WasteCodeDescription;
    ACard.LastModifiedAt = AItem.LastModifiedAt;
    if (ACard.Status == bcsUnknown)
      ACard.Status = AItem.Status;
    if (IsOwnCarrier(ACard.CarrierCompanyId))
      ACard.CarrierName = FContext.Company.Name + QStringLiteral(" (własny transport)");
  }
  bool IsOwnCarrier(const QString& ACarrierCompanyId) const;

  // The editor's mode for a card opened from the list: view without the
  // change right, else editing a planned or an approved card where its life
  // cycle allows, else view.
  template <typename TMode>
  TMode OpenMode(TBdoKpoActions AAllowed, TMode AView, TMode APlanned, TMode AApproved) const {
    if (!FContext.Access.CanEdit())
      return AView;
    if (AAllowed.Contains(bkaEditPlanned))
      return APlanned;
    return AAllowed.Contains(bkaEditApproved) ? AApproved : AView;
  }

  // After the settings window saved: new clients, and the list read again.
  bool EditSettings(const std::function<bool()>& AEditor, const std::function<bool(const QString&)>& AReload);

  // The questions before the register calls that need no more input.
  static QString DeleteQuestion();
  static QString ApproveQuestion(const QString& AMassText, const QString& AWasteCode);
  static QString ConfirmationQuestion(const QString& ANumberText);
  static QString TransportQuestion(const QString& ANumberText);
  // True on yes, or without a question hook.
  static bool Ask(const TBdoConfirmFunc& AConfirm, const QString& AQuestion);
  // Shows a printout fetched from the register under its name.
  bool OpenPrintout(const QString& AName, const QByteArray& ABytes);

  // The card's number for questions and printouts: "planowana" without one.
  static QString NumberText(const QString& ACardNumber);
  // The card's remarks after the details, captioned by who wrote them: the
  // sender's reasons of a withdrawal, the receiver's words of a rejection or a
  // confirmed receipt; neutral where the status does not tell. Empty without
  // remarks.
  static QString RemarksText(TBdoCardStatus AStatus, const QString& ARemarks);

private:
  // The card grid's columns in their order.
  enum TColumn : int {
    colKey,
    colNumber,
    colStatus,
    colCode,
    colDescription,
    colPlanned,
    colReal,
    colSender,
    colReceiver,
    colVehicle,
    colModified
  };
  template <typename TCard> void FillCardRow(int ARow, const TCard& ACard) {
    TAppCodeForm::SetGridValue(FView, ARow, colNumber, ACard.CardNumber);
    TAppCodeForm::SetGridValue(FView, ARow, colStatus,
                               ACard.StatusText.isEmpty() ? CardStatusName(ACard.Status) : ACard.StatusText);
    TAppCodeForm::SetGridValue(FView, ARow, colCode, ACard.WasteCode);
    TAppCodeForm::SetGridValue(FView, ARow, colDescription, ACard.WasteCodeDescription);
    TAppCodeForm::SetGridDate(FView, ARow, colPlanned, ACard.PlannedTransportTime);
    TAppCodeForm::SetGridDate(FView, ARow, colReal, ACard.RealTransportTime);
    TAppCodeForm::SetGridValue(FView, ARow, colSender, ACard.SenderName);
    TAppCodeForm::SetGridValue(FView, ARow, colReceiver, ACard.ReceiverName);
    TAppCodeForm::SetGridValue(FView, ARow, colVehicle, ACard.VehicleRegNumber);
    TAppCodeForm::SetGridDate(FView, ARow, colModified, ACard.LastModifiedAt);
  }

  TAppCodeForm* FForm;
  TBdoContext FContext;
  QDate FToday;
  TBdoWindowClient FClient;
  QComboBox* FRole = nullptr;
  QComboBox* FYear = nullptr;
  QComboBox* FStatus = nullptr;
  std::array<QPushButton*, bkaPrintConfirmation + 1> FButtons{};
  QString FWarning;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  std::unique_ptr<TBdoKeyedGrid> FKeyed;
};

// A name in lower case as it stands inside a sentence ("przekazujący").
QString BdoLowerText(const QString& AText);

// "Zaznacz kartę na liście." as an error; false.
bool RefuseNoCard(TAppCodeForm* AForm);
