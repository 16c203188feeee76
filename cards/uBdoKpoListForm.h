#pragma once
// The company's waste transfer cards as the register holds them, for one
// role of the company, one transport year and one status, with the details
// of the focused card and the actions its status, the role and the user's
// rights allow: a new card, the editor, the register's decisions and the
// printouts.

#include "uAppCodeForm.h"
#include "uBdoKpoForm.h"
#include "uBdoTransferList.h"

inline constexpr int BdoKpoListClientWidth = 1180;
inline constexpr int BdoKpoListClientHeight = 640;

class TfrmBdoKpoList : public TAppCodeForm {
  Q_OBJECT
public:
  using TCore = TBdoTransferListCore<TBdoKpo, TBdoKpoFormMode>;

  // AToday null means today; without ALoad the rights and settings are
  // tested but nothing is read.
  TfrmBdoKpoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday = {}, bool ALoad = true);
  ~TfrmBdoKpoList() override;

  void ThemeChanged() override;

  void SetFilter(TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus);
  TCore& Core() { return FCore; }

private:
  TCore FCore;
};
