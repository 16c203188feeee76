#pragma once
// What the register's transfer-card lists share: the role, year and status
// filters, the window's client, the test before reading, the action buttons
// shown over every status of the role and enabled by the focused card and
// the user's rights, and the run of an action with its reload and the texts
// it leaves on the status line.

#include "uAppIcons.h"
#include "uBdoUi.h"
#include "uBdoWindowKit.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>

class QComboBox;
class QPushButton;
class TAppCodeForm;
class TAppLayoutGroup;

class TBdoCardListCore {
public:
  TBdoCardListCore(TAppCodeForm* AForm, const TBdoContext& AContext, const QDate& AToday);

  const TBdoContext& Context() const { return FContext; }
  const QDate& Today() const { return FToday; }
  TBdoWindowClient& Client() { return FClient; }
  // The window's client; incomplete settings raise EBdoError.
  TBdoApi& Api() { return FClient.Api(); }

  // "Karty:", "Rok transportu:" and "Status:"; each change runs AOnChange.
  void AddFilters(TAppLayoutGroup* ARow, std::function<void()> AOnChange);
  QComboBox* RoleCombo() const { return FRole; }
  QComboBox* YearCombo() const { return FYear; }
  QComboBox* StatusCombo() const { return FStatus; }
  TBdoCardRole SelectedRole() const;
  int SelectedYear() const;
  TBdoCardStatuses SelectedStatuses() const;
  // Chooses the three items without their change handlers (no item for a year
  // that is not listed, "Wszystkie statusy" for bcsUnknown).
  void SetFilter(TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus);
  // "(przekazujący, 2026)" as the count and the capped warning name the filters.
  QString FilterText() const;

  // The view right, the receive right, complete settings; the first refusal
  // goes to the status line as an error.
  bool CheckReady();

  // The button of an action, tagged with it; AOnClick runs the action.
  QPushButton* AddActionButton(TAppLayoutGroup* ARow, TBdoKpoAction AAction, const QString& ACaption,
                               TAppIcon AIcon, std::function<void(TBdoKpoAction)> AOnClick);
  QPushButton* ActionButton(TBdoKpoAction AAction) const;

  // Changes may be sent: the change right and complete settings.
  bool Ready() const;
  // The rights an action needs beyond the card's life cycle; empty when the user has them.
  QString RightsRefusal(TBdoKpoAction AAction) const;
  // Shows each action button that the role allows in some status, and enables
  // it when the focused card allows it and the user may run it.
  void UpdateActionButtons(TBdoKpoActions ASelected);

  // The count of a load, or the warning that the list stopped at the page cap.
  void ShowLoaded(int ACount, bool ACapped);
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

  // The card's number for questions and printouts: "planowana" without one.
  static QString NumberText(const QString& ACardNumber);

private:
  TAppCodeForm* FForm;
  TBdoContext FContext;
  QDate FToday;
  TBdoWindowClient FClient;
  QComboBox* FRole = nullptr;
  QComboBox* FYear = nullptr;
  QComboBox* FStatus = nullptr;
  std::array<QPushButton*, bkaPrintConfirmation + 1> FButtons{};
  QString FWarning;
};

// Puts a text on the status line in the warning colour.
void SetBdoWarningStatus(TAppCodeForm* AForm, const QString& AText);

// "Zaznacz kartę na liście." as an error; false.
bool RefuseNoCard(TAppCodeForm* AForm);
