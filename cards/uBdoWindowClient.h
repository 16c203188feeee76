#pragma once
// The register client of one window, made from the company's stored settings
// and made again when they change.

#include "uBdoUi.h"

#include <memory>

class TAppCodeForm;
class TBdoMunicipalApi;

// The register client of one window, made at its first use from the stored
// settings of the context's company. The settings are read again at every use:
// when they changed since the client was made (another place, other keys,
// another environment), a new client takes the old one's place, so a window
// never goes on working with settings that were replaced elsewhere.
class TBdoWindowClient {
public:
  explicit TBdoWindowClient(TBdoContext AContext);
  ~TBdoWindowClient();
  TBdoWindowClient(const TBdoWindowClient&) = delete;
  TBdoWindowClient& operator=(const TBdoWindowClient&) = delete;

  // Incomplete stored settings raise EBdoError.
  TBdoApi& Api();
  // The municipal-card client over Api(); a new register client takes a new one.
  TBdoMunicipalApi& Municipal();
  // Both clients for a hook that hands them on (an editor, a decision
  // dialog), taken inside RunBdoCall on AForm: settings made incomplete
  // elsewhere since the window checked them put their error on the status
  // line, and the result is false.
  bool Take(TAppCodeForm* AForm, TBdoApi*& AApi, TBdoMunicipalApi** AMunicipal = nullptr);
  bool HasApi() const { return static_cast<bool>(FApi); }
  // Drops the clients; the next use makes new ones.
  void Reset();
  // How many clients were made so far.
  int Made() const { return FMade; }

private:
  TBdoContext FContext;
  std::unique_ptr<TBdoApi> FApi;
  // Declared after FApi: it goes first.
  std::unique_ptr<TBdoMunicipalApi> FMunicipal;
  int FMade = 0;
};

// The settings that decide where and as whom a client works are equal.
bool SameBdoConnection(const TBdoSettings& A, const TBdoSettings& B);
