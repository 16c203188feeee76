#pragma once
// The company's municipal waste transfer cards as the register holds them,
// of one subtype, for one role of the company, one transport year and one
// status, with the details of the focused card and the actions its status,
// the role and the user's rights allow: a new card, the editor, the
// register's decisions and the printouts.

#include "uAppCodeForm.h"
#include "uBdoKpokForm.h"
#include "uBdoTransferList.h"

struct TBdoKpoActionData;

inline constexpr int BdoKpokListClientWidth = 1180;
inline constexpr int BdoKpokListClientHeight = 640;

class TfrmBdoKpokList : public TAppCodeForm {
  Q_OBJECT
public:
  using TCore = TBdoTransferListCore<TBdoKpok, TBdoKpokFormMode>;

  // AToday null means today; without ALoad the rights and settings are
  // tested but nothing is read.
  TfrmBdoKpokList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday = {}, bool ALoad = true);
  ~TfrmBdoKpokList() override;

  // The window under "BDO_KPOK"; an open one comes to the front with its own context.
  static void Open(const TBdoContext& AContext);

  void ThemeChanged() override;

  void SetFilter(TBdoKpokSubtype ASubtype, TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus);
  TBdoKpokSubtype SelectedSubtype() const;
  TCore& Core() { return FCore; }
  // The window's municipal client; incomplete settings raise EBdoError.
  TBdoMunicipalApi& MunicipalApi() { return FCore.Client().Municipal(); }

  QComboBox* FSubtype = nullptr;

private:
  static void SendDecision(TBdoMunicipalApi& AApi, TBdoKpoAction AAction, const TBdoKpoActionData& AData);

  TCore FCore;
};
