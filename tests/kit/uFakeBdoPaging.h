#pragma once
// A register list spread over pages, answered page by page as the register
// pages it, and the variants of one page that a list reader must judge: a
// page without its items, an empty page that offers another, a page that
// ends the list early or leaves out its flag or its counters, and a page
// answered with no page at all. Each variant knows whether rows of the
// register's list can still all arrive.

#include "uFakeBdoServer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class TFakePageChange {
  None,                  // every page as the register pages the list
  NoItems,               // "Items" left out
  NullItems,             // "Items" null
  EmptyOffersMore,       // "Items" empty, "HasNextPage" true
  EndsEarly,             // "HasNextPage" false before the last page
  NoNextFlag,            // "HasNextPage" left out
  NoNextFlagNorCounters, // "HasNextPage", "PageNumber" and "TotalPagesNumber" left out
  NoCounters,            // "PageNumber" and "TotalPagesNumber" left out
  NoCount,               // "TotalResultNumber" left out
  NoPage,                // {"Message": "Przerwa techniczna"}
  RowRepeated, // the last row of the page before listed again first, as a list that moved between reads
};

struct TFakePageVariant {
  std::string Name;
  TFakePageChange Change = TFakePageChange::None;
  int Page = 0; // the page changed, by its place in the list from 1, whatever the register's base
  // Members a page's schema may require are left out: not held to the contract.
  bool OffContract = false;
  // Rows of the register's list cannot all arrive through this variant.
  bool LosesRows = false;
  // The last row of each page answered, by its place.
  std::shared_ptr<std::map<int, TFakeJson>> LastRows = std::make_shared<std::map<int, TFakeJson>>();

  // The page at `place` in the list (from 1) as this variant answers it.
  void Apply(TFakeJson& page, int place) const;
};

// The plain list first, then each change on each of `pages` pages (a change
// that is the plain list on a page, such as the last page's end, is left out),
// and the last page repeating a row of the page before.
std::vector<TFakePageVariant> FakePageVariants(int pages);
// For a window under a register that counts its pages from 0, whose list
// readers are judged over every variant of FakePageVariants: the plain list,
// the first two pages (asked second and first) cut short in the ways a list
// ends (no items, no page, no flag), and a row met twice.
std::vector<TFakePageVariant> FakeWindowVariantsFromZero(int pages);

// Later answers of `method` `path` (the fake register's own, or a test's),
// each a page of a list or holding one under `container`, pass through
// `variant`; the page's "PageNumber" places it, from the server's first page
// index as it is now.
void FakeVaryPages(TFakeBdoServer& server, const std::string& method, const std::string& path,
                   const TFakePageVariant& variant, const std::string& container = {});

// Answers `method` `path` with a list of `count` items (`itemAt`) on pages of
// the size the request asks (its body's or its query's
// "PaginationParameters"), each page through `variant` and then `wrap` (the
// page to the answer; the page itself when empty); `needsToken` as
// AddRoute's.
void FakeServePages(TFakeBdoServer& server, const std::string& method, const std::string& path, int count,
                    std::function<TFakeJson(int)> itemAt, const TFakePageVariant& variant,
                    std::function<TFakeJson(TFakeJson)> wrap = {}, bool needsToken = true);

// What a window made of a list read through a page variant: its rows, each
// as text, and whether its status says the list is incomplete and is in the
// colour an incomplete list takes.
struct TFakeShownList {
  QStringList Rows;
  QString Status;
  bool SaysIncomplete = false;
  bool InIncompleteColour = false;
};

// Empty when the window judged the variant soundly: the register's rows
// (`whole`, in order) in the normal colour, or, where rows were lost, a
// status that says so in the colour of an incomplete list. Otherwise what
// went wrong, with the rows missing or extra.
std::string FakeListJudgement(const TFakePageVariant& variant, const TFakeShownList& shown,
                              const QStringList& whole);
