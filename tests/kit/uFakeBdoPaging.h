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
#include <string>
#include <vector>

enum class TFakePageChange {
  None,            // every page as the register pages the list
  NoItems,         // "Items" left out
  NullItems,       // "Items" null
  EmptyOffersMore, // "Items" empty, "HasNextPage" true
  EndsEarly,       // "HasNextPage" false before the last page
  NoNextFlag,      // "HasNextPage" left out
  NoCounters,      // "PageNumber" and "TotalPagesNumber" left out
  NoCount,         // "TotalResultNumber" left out
  NoPage,          // {"Message": "Przerwa techniczna"}
};

struct TFakePageVariant {
  std::string Name;
  TFakePageChange Change = TFakePageChange::None;
  int Page = 0; // the page changed, from 1
  // Members a page's schema may require are left out: not held to the contract.
  bool OffContract = false;
  // Rows of the register's list cannot all arrive through this variant.
  bool LosesRows = false;

  // The page (its index and the list's page count) as this variant answers it.
  void Apply(TFakeJson& page, int index, int pages) const;
};

// The plain list first, then each change on each of `pages` pages (a change
// that is the plain list on a page, such as the last page's end, is left out).
std::vector<TFakePageVariant> FakePageVariants(int pages);

// Answers `method` `path` with a list of `count` items (`itemAt`) on pages of
// the size the request asks (its body's or its query's
// "PaginationParameters"), each page through `variant` and then `wrap` (the
// page to the answer; the page itself when empty).
// Later answers of `method` `path` (the fake register's own, or a test's),
// each a page of a list or holding one under `container`, pass through
// `variant`; the page's "PageNumber" and "TotalPagesNumber" place it.
void FakeVaryPages(TFakeBdoServer& server, const std::string& method, const std::string& path,
                   const TFakePageVariant& variant, const std::string& container = {});

void FakeServePages(TFakeBdoServer& server, const std::string& method, const std::string& path, int count,
                    std::function<TFakeJson(int)> itemAt, const TFakePageVariant& variant,
                    std::function<TFakeJson(TFakeJson)> wrap = {});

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
