/*
 * Keeps one register client per window and replaces it when the stored connection settings differ
 * from those it was made with. Both accessors go through Api, so a returned reference holds only
 * until a later call finds changed settings.
 */
#include "uBdoWindowClient.h"

#include "uBdoMunicipalApi.h"

bool SameBdoConnection(const TBdoSettings& A, const TBdoSettings& B) {
  const TBdoSettings a = NormalizeBdoSettings(A);
  const TBdoSettings b = NormalizeBdoSettings(B);
  return a.CompanyId == b.CompanyId && a.Environment == b.Environment && a.ClientId == b.ClientId &&
         a.ClientSecret == b.ClientSecret && a.EupId == b.EupId && a.BdoCompanyId == b.BdoCompanyId;
}

TBdoWindowClient::TBdoWindowClient(TBdoContext AContext) : FContext(std::move(AContext)) {}

TBdoWindowClient::~TBdoWindowClient() = default;

TBdoApi& TBdoWindowClient::Api() {
  if (FApi) {
    TBdoSettings stored = FContext.Settings();
    // The company id is copied from the client, so only the other compared fields can force a new
    // one.
    stored.CompanyId = FApi->Settings().CompanyId;
    if (SameBdoConnection(stored, FApi->Settings()))
      return *FApi;
    Reset();
  }
  FApi = FContext.CreateApi();
  ++FMade;
  return *FApi;
}

TBdoMunicipalApi& TBdoWindowClient::Municipal() {
  // Api comes first because it may reset FMunicipal, which points to the old client.
  TBdoApi& api = Api();
  if (!FMunicipal)
    FMunicipal = std::make_unique<TBdoMunicipalApi>(&api);
  return *FMunicipal;
}

bool TBdoWindowClient::Take(TAppCodeForm* AForm, TBdoApi*& AApi, TBdoMunicipalApi** AMunicipal) {
  AApi = nullptr;
  return RunBdoCall(
      AForm,
      [&] {
        if (AMunicipal)
          *AMunicipal = &Municipal();
        AApi = &Api();
      },
      QString());
}

void TBdoWindowClient::Reset() {
  FMunicipal.reset();
  FApi.reset();
}
