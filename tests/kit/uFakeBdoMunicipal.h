#pragma once
// The municipal side of the fake register: municipal waste transfer cards
// (KPOK) through their life cycle, TERYT communes, and municipal waste record
// cards (KEOK) with their four kinds of entries, installed on a
// TFakeBdoServer over data kept beside the server's own state.
//
// The caller's company is the company of the place of business its token was
// issued for (the server's Eups). A KPOK moves as a transfer card does (plan,
// approve, generate confirmation, confirm receipt, confirm transport; reject
// then revise; withdraw); an action of the wrong party answers 403, one the
// card's status does not allow 400, an unknown card 404. A confirmed KPOK is
// offered to record card entries until an entry names it. A KEOK belongs to
// the place of business that created it and is not deleted while it has
// entries.
//
// Every access to the data runs under the server's lock.

#include "uFakeBdoServer.h"

#include <memory>
#include <string>

class TFakeBdoMunicipal {
public:
  explicit TFakeBdoMunicipal(TFakeBdoServer& server);

  // A KPOK in capitalised member names as a card read answers it; "KpokId"
  // is made up when absent. Returns the id.
  std::string AddKpok(TFakeJson card);
  // The stored card; a discarded value when there is none.
  TFakeJson Kpok(const std::string& kpokId) const;
  int KpokCount() const;

  // A commune as the register answers it ("PK", "gmina", "rodzaj_gminy",
  // "powiat", "wojewodztwo", "fulltext").
  void AddCommune(TFakeJson commune);

  // A KEOK of the place of business `eupId`; "KeokId" is made up when absent.
  std::string AddKeok(TFakeJson card, const std::string& eupId);
  TFakeJson Keok(const std::string& keokId) const;
  int KeokCount() const;
  // The stored entries of a kind ("/received", ...) of all cards.
  TFakeJson Entries(const std::string& kind) const;
  // Everything stored: {"Kpok": cards, "Keok": cards, "Entries": {kind: entries}}.
  TFakeJson Snapshot() const;
  // Everything stored made as a snapshot holds it.
  void Restore(const TFakeJson& snapshot);

private:
  struct TData;
  void InstallKpokRoutes(TFakeBdoServer& server);
  void InstallKeokRoutes(TFakeBdoServer& server);
  TFakeBdoServer& FServer;
  std::shared_ptr<TData> FData;
};
