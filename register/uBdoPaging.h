#pragma once
// Reading the register's lists page by page: the pages of one list collected
// up to a cap, and one page as its answer gives it.

#include "uBdo.h"
#include "uBdoJson.h"

#include <QList>
#include <QString>
#include <algorithm>

// "<operation>: BDO nie przesłało całej listy (...)." for a list the register
// cut short after `read` items of `total` (-1 when it gave no count).
QString BdoShortListText(const QString& operation, int read, int total);

// What a list makes of a page that offers another but brings no items: for
// most lists the register cut the list there; the key list goes on to the
// next page.
enum TBdoEmptyPage { bepEndsShort, bepGoesOn };

// Reads pages 1, 2, ... through `readPage`(page, items), which appends the
// page's items to `items` and answers what the page brought (TBdoPageStep).
// The list ends at a page that offers no other; it ends short where a page
// that offers another brings no items (unless `emptyPage` is bepGoesOn),
// where a page asked for comes without its items and offers no other, and
// where the items read fall short of the list's count. After `maxPages`
// pages that still offer more, the list is capped. A page reader that meets
// no page raises EBdoMalformedPage: the list stops there, malformed, with
// "<operation>: BDO zwróciło odpowiedź w nieoczekiwanym formacie.".
template <typename T, typename F> TBdoList<T> CollectBdoPages(const QString& operation, F&& readPage,
                                                              int maxPages = BdoMaxPages,
                                                              TBdoEmptyPage emptyPage = bepEndsShort) {
  TBdoList<T> list;
  int read = 0;
  int total = -1;
  const auto cut = [&] {
    list.Short = true;
    list.ShortText = BdoShortListText(operation, read, total);
    return list;
  };
  try {
    for (int page = 1; page <= maxPages; ++page) {
      const TBdoPageStep step = readPage(page, list.Items);
      read += step.Count;
      // The largest count any page gave.
      total = std::max(total, step.Total);
      const bool goesOn = emptyPage == bepGoesOn && step.HasNextPage && step.Count == 0;
      // Every page after the first was offered by the one before it.
      if (page > 1 && !step.Sent && !goesOn)
        return cut();
      if (!step.HasNextPage)
        return total > read ? cut() : list;
      if (step.Count == 0 && !goesOn)
        return cut();
    }
  } catch (const EBdoMalformedPage&) {
    list.Malformed = true;
    list.MalformedText = BdoUnexpectedFormatText(operation);
    return list;
  }
  list.Capped = true;
  return list;
}

// One page of a register list as its answer gives it: the "Items" array
// (none when the page has it null or left out), whether the register offers
// another page ("HasNextPage" true; null or left out is the list's last
// page) and the list's count ("TotalResultNumber"). A page that is none (no
// object, an object with no member of a page, "Items" or "HasNextPage" of
// another type) raises EBdoMalformedPage
// with `operation`'s text. Where the page leaves "HasNextPage" or the count
// out, `outer`, the answer around the page, may say it.
struct TBdoPage {
  const TBdoJson* Items = nullptr;
  bool HasNextPage = false;
  int Total = -1;
  // What the page brought, for CollectBdoPages.
  TBdoPageStep Step() const;
};
TBdoPage ReadBdoPage(const TBdoJson* page, const QString& operation, const TBdoJson* outer = nullptr);

// Appends the object items of a page (ReadBdoPage) that `keep` takes, each
// read by `read`, and answers what the page brought.
template <typename T, typename F, typename K> TBdoPageStep
ReadPageItems(const TBdoJson* page, QList<T>& items, F read, K keep, const TBdoJson* outer = nullptr) {
  const TBdoPage found = ReadBdoPage(page, {}, outer);
  if (found.Items)
    for (const TBdoJson& item : *found.Items)
      if (item.is_object() && keep(item))
        items << read(item);
  return found.Step();
}

template <typename T, typename F> TBdoPageStep ReadPageItems(const TBdoJson* page, QList<T>& items, F read) {
  return ReadPageItems(page, items, read, [](const TBdoJson&) { return true; });
}
