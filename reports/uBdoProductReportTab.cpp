/*
 * Adapts the shared report tab to product reports by giving it the texts, the register calls and
 * the two hooks that decide whether a fill is possible and carry it out. Each register call builds
 * its own API client, so an opened report is not carried over to the next call. The settlements to
 * write sit in FData, which SetSettlements replaces and a fill may refresh through Recompute. Both
 * then update the actions, because the fill condition reads FData.
 */
#include "uBdoProductReportTab.h"

#include "uAppCodeForm.h"
#include "uBdoProductReportApi.h"

namespace {

TBdoReportTabTexts ProductTexts() {
  TBdoReportTabTexts t;
  t.ListTabCaption = QStringLiteral("Sprawozdania BDO");
  t.FillCaption = QStringLiteral("Wypełnij dział I i II");
  t.GridHeight = 130;
  t.GridHint = QStringLiteral("Sprawozdania produktowe firmy w BDO");
  t.SubmittedWidth = 130;
  t.NewGroupCaption = QStringLiteral("Nowe sprawozdanie produktowe");
  t.Note = QStringLiteral(
      "Program wypełnia część wprowadzającego produkty w opakowaniach (tabele 2, 5.1, 7 i 8.1) "
      "i oferującego torby na zakupy (tabela 4); opakowania wielomateriałowe, po środkach "
      "niebezpiecznych i pozostałe działy uzupełnij w BDO.");
  t.ListText = QStringLiteral("Sprawozdań produktowych za %1 r. w BDO: %2.");
  t.CreatedText =
      QStringLiteral("Utworzono sprawozdanie produktowe w BDO (wersja robocza). Wypełnij dział I i II.");
  t.SubmitQuestion = QStringLiteral("Złożyć sprawozdanie produktowe za %1 r. w BDO? Po złożeniu sprawozdanie "
                                    "trafi do urzędu (%2) - zmiany tylko przez korektę.");
  t.UpoName = QStringLiteral("UPO sprawozdanie produktowe BDO %1 %2");
  return t;
}

std::unique_ptr<TBdoProductReportApi> ProductApi(const TBdoContext& AContext) {
  return std::make_unique<TBdoProductReportApi>(TBdoReportTab::ClientSettings(AContext), AContext.Transport);
}

// ATypes is a function rather than a list so that the company types are worked out when a report
// is created, from the settlements held at that moment. The callbacks hold copies of the context
// and do not depend on the caller's arguments.
TBdoReportTabClient ProductClient(const TBdoContext& AContext, const std::function<QStringList()>& ATypes) {
  TBdoReportTabClient c;
  c.Reports = [AContext](int AYear) { return ProductApi(AContext)->Reports(AYear); };
  c.NewReport = [AContext, ATypes](int AYear, const QString& AOffice, const QString& AEmail,
                                   const QString& APhone) {
    return ProductApi(AContext)->NewReport(AYear, AOffice, AEmail, APhone, ATypes());
  };
  c.Submit = [AContext](const QString& AReportId) {
    const auto client = ProductApi(AContext);
    client->OpenReport(AReportId);
    client->Submit();
  };
  c.Upo = [AContext](const QString& AReportId) {
    const auto client = ProductApi(AContext);
    client->OpenReport(AReportId);
    return client->Upo();
  };
  return c;
}

bool HasPackaging(const TBdoProductReportData& AData) { return PackagingSettlementHasData(AData.Settlement); }
bool HasBags(const TBdoProductReportData& AData) { return AData.BagSettlement.HasData(); }

} // namespace

// The types callback is handed to the base class before FData is constructed, so it must not run
// until this constructor has finished.
TBdoProductReportTab::TBdoProductReportTab(TAppCodeForm* AForm, TAppLayoutGroup* ATabs,
                                           const TBdoContext& AContext)
    : TBdoReportTab(AForm, ATabs, AContext, ProductTexts(),
                    ProductClient(AContext, [this] { return CompanyTypes(); })),
      FContext(AContext) {
  // Looks only at the settlements already held and computes nothing. FillProduct therefore has to
  // check again after Recompute.
  CanFill = [this] { return HasPackaging(FData) || HasBags(FData); };
  Fill = [this](const TBdoReportInfo& AReport) { return FillProduct(AReport); };
}

void TBdoProductReportTab::SetSettlements(const TBdoProductReportData& AData) {
  FData = AData;
  UpdateActions();
}

// Packaging is also the default, so the list is never empty: no data gives packaging alone, bags
// alone give bags alone, and both give packaging first, then bags.
QStringList TBdoProductReportTab::CompanyTypes() const {
  QStringList types;
  if (HasPackaging(FData) || !HasBags(FData))
    types << QString::fromUtf16(BdoCompanyTypePackaging);
  if (HasBags(FData))
    types << QString::fromUtf16(BdoCompanyTypeBags);
  return types;
}

bool TBdoProductReportTab::FillProduct(const TBdoReportInfo& AReport) {
  TAppCodeForm* form = qobject_cast<TAppCodeForm*>(parent());
  // Without a Recompute hook the fill uses the settlements last passed to SetSettlements. Fresh
  // ones may turn out empty although the action was enabled, hence the check below.
  if (Recompute)
    FData = Recompute();
  UpdateActions();
  const int year = Year ? Year() : 0;
  if (!HasPackaging(FData) && !HasBags(FData)) {
    form->SetStatus(
        QStringLiteral("Brak opakowań i toreb w ewidencji za %1 r. - uzupełnij ewidencję.").arg(year), true);
    if (ShowEntries)
      ShowEntries();
    return false;
  }
  // The copy keeps the writing and the messages after it on the same settlements, even if FData is
  // replaced in the meantime.
  const TBdoProductReportData data = FData;
  const bool packaging = HasPackaging(data);
  const bool bags = HasBags(data);
  TBdoProductFillResult packagingResult, bagResult;
  // The packaging tables stay written when the bags fail after them.
  QString bagFailure;
  if (!RunBdoCall(
          form,
          [&] {
            const auto client = ProductApi(FContext);
            client->OpenReport(AReport.ReportId);
            if (packaging)
              packagingResult = client->FillPackaging(data.Settlement, data.YearSettings);
            if (!bags)
              return;
            try {
              bagResult = client->FillBags(data.BagSettlement);
            } catch (const EAbort&) {
              // Caught ahead of the general handler so that an abort ends the whole call instead
              // of being reported as a bag failure.
              throw;
            } catch (const std::exception& e) {
              // With no packaging nothing was written before the bags, so the whole call fails.
              // Otherwise the error is kept as text and reported beside the packaging result.
              if (!packaging)
                throw;
              bagFailure = ExceptionMessage(e);
            }
          },
          QString()))
    return false;
  QString text = QStringLiteral("Wypełniono dział I i II sprawozdania w BDO:");
  if (packaging)
    text += QStringLiteral(" opakowania - ") + packagingResult.Summary();
  // A partial fill names what was written but counts as a failure: the status is an error and the
  // result is false.
  if (!bagFailure.isEmpty()) {
    form->SetStatus(text + QStringLiteral(" Nie wypełniono toreb (tabela 4): ") + bagFailure +
                        QStringLiteral(" Wypełnij sprawozdanie ponownie."),
                    true);
    return false;
  }
  if (bags)
    text += QStringLiteral(" Torby (tabela 4) - ") + bagResult.Summary();
  // One positive mass is enough for the reminder: 0 for multi-material and 0.5 for dangerous
  // packaging add up to 0.5, so it is shown.
  if (PackagingSettlementLine(data.Settlement, bpkMulti).MassYear +
          PackagingSettlementLine(data.Settlement, bpkDangerous).MassYear >
      0)
    text += QStringLiteral(" Opakowania wielomateriałowe i po środkach niebezpiecznych uzupełnij w BDO.");
  text += QStringLiteral(" Sprawdź sprawozdanie i złóż je.");
  form->SetStatus(text, false);
  return true;
}
