#pragma once
// Reading the register's lists page by page: the pages of one list collected
// up to a cap, and one page as its answer gives it.

#include "uBdo.h"
#include "uBdoJson.h"

#include <QList>
#include <QString>

// Reads pages 1, 2, ... through `readPage`(page, items), which appends the
// page's items to `items` and answers whether the register offers another
// page. After `maxPages` pages that still offer more, the list is capped. A
// page reader that meets no page raises EBdoMalformedPage: the list stops
// there, malformed, with "<operation>: BDO zwróciło odpowiedź w
// nieoczekiwanym formacie.".
template <typename T, typename F>
TBdoList<T> CollectBdoPages(const QString& operation, F&& readPage, int maxPages = BdoMaxPages) {
  TBdoList<T> list;
  try {
    for (int page = 1; page <= maxPages; ++page)
      if (!readPage(page, list.Items))
        return list;
  } catch (const EBdoMalformedPage&) {
    list.Malformed = true;
    list.MalformedText = BdoUnexpectedFormatText(operation);
    return list;
  }
  list.Capped = true;
  return list;
}

// One page of a register list as its answer gives it: the "Items" array
// (none when the page has it null or left out) and whether the register
// offers another page ("HasNextPage" true; null or left out is the list's
// last page). A page that is none (no object, "Items" or "HasNextPage" of
// another type) raises EBdoMalformedPage with `operation`'s text. Where the
// page leaves "HasNextPage" out, `outer`, the answer around the page, may
// say it.
struct TBdoPage {
  const TBdoJson* Items = nullptr;
  bool HasNextPage = false;
  // Most lists read the next page only when this one brought items.
  bool Next() const { return HasNextPage && Items && !Items->empty(); }
};
TBdoPage ReadBdoPage(const TBdoJson* page, const QString& operation, const TBdoJson* outer = nullptr);

// Appends the object items of a page (ReadBdoPage) that `keep` takes, each
// read by `read`, and answers whether to read the next page.
template <typename T, typename F, typename K>
bool ReadPageItems(const TBdoJson* page, QList<T>& items, F read, K keep, const TBdoJson* outer = nullptr) {
  const TBdoPage found = ReadBdoPage(page, {}, outer);
  if (found.Items)
    for (const TBdoJson& item : *found.Items)
      if (item.is_object() && keep(item))
        items << read(item);
  return found.Next();
}

template <typename T, typename F> bool ReadPageItems(const TBdoJson* page, QList<T>& items, F read) {
  return ReadPageItems(page, items, read, [](const TBdoJson&) { return true; });
}
