#pragma once
// Waste transfer cards and waste record cards on the fake register: the
// stateful routes of their endpoints, installed on a TFakeBdoServer, over
// card data kept beside the server's own state.
//
// The caller's company is the company of the place of business its token was
// issued for (the server's Eups), so each party of a card needs a place with
// its CompanyId. A transfer card moves through its life cycle (plan, approve,
// generate confirmation, confirm receipt, confirm transport; reject then
// revise; withdraw); an action of the wrong party answers 403, one the card's
// status does not allow answers 400, an unknown card 404, each with a
// message body. A record card belongs to the place of business that created
// it and is not deleted while it has entries; the completed transfer cards an
// entry can be based on count as used once an entry names them.
//
// Every access to the data runs under the server's lock.

#include "uFakeBdoServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TFakeBdoCards {
public:
  // Called before a search page of transfer cards is answered, with the page
  // index; an answer given takes the page's place (the state may be changed,
  // for example its tokens cleared).
  using TPageHook = std::function<std::optional<TFakeHttpAnswer>(int page, TFakeBdoState&)>;

  explicit TFakeBdoCards(TFakeBdoServer& server);

  // A transfer card in capitalised member names as a card read answers it;
  // "KpoId" is made up when absent. Returns the id.
  std::string AddKpo(TFakeJson card);
  // `count` copies of the card, each with its own id and card number.
  void AddKpos(const TFakeJson& card, int count);
  // The stored card; a discarded value when there is none.
  TFakeJson Kpo(const std::string& kpoId) const;
  int KpoCount() const;
  void OnSearchPage(TPageHook hook);

  // A record card in capitalised member names as a card read answers it, for
  // the place of business `eupId`; "KeoId" is made up when absent, and the
  // "ex" and reclassification flags are false unless given.
  std::string AddKeo(TFakeJson card, const std::string& eupId);
  TFakeJson Keo(const std::string& keoId) const;
  int KeoCount() const;

  // Everything stored: {"Kpo": cards, "Keo": cards, "Entries": {segment: entries}}.
  TFakeJson Snapshot() const;
  // Everything stored made as a snapshot holds it.
  void Restore(const TFakeJson& snapshot);

private:
  struct TData;
  void InstallKeoRoutes(TFakeBdoServer& server);
  TFakeBdoServer& FServer;
  std::shared_ptr<TData> FData;
};

// A GUID text made of a number, for ids of fakes and fixtures.
std::string FakeGuid(int number, int group = 0);
