#pragma once
// The product report tabs of the packaging window: the company's product
// reports of the window's year, their fill from the packaging and bag
// settlements, submission and receipt, and the new product report. The
// settlements come from the window: the last computed ones through
// SetSettlements, and fresh ones from the local database through Recompute
// at the moment of a fill.

#include "uBdoBags.h"
#include "uBdoPackaging.h"
#include "uBdoPackagingRepository.h"
#include "uBdoReportTab.h"

#include <functional>

// What a product report is filled from.
using TBdoProductReportData = TBdoPackagingYearData;

class TBdoProductReportTab : public TBdoReportTab {
  Q_OBJECT
public:
  // Builds the tabs "Sprawozdania BDO" and "Nowe sprawozdanie" as the next
  // pages of ATabs of the window AForm.
  TBdoProductReportTab(TAppCodeForm* AForm, TAppLayoutGroup* ATabs, const TBdoContext& AContext);

  // The settlements the window last computed.
  void SetSettlements(const TBdoProductReportData& AData);
  const TBdoProductReportData& Data() const { return FData; }
  // The company types of a new report, from the last computed settlements.
  QStringList CompanyTypes() const;

  // The settlements of the year computed again from the local database.
  std::function<TBdoProductReportData()> Recompute;
  // Brings the window's packaging entries to the front.
  std::function<void()> ShowEntries;

private:
  bool FillProduct(const TBdoReportInfo& AReport);

  TBdoContext FContext;
  TBdoProductReportData FData;
};
