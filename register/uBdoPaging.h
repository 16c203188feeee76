#pragma once
// Reading the register's lists page by page: the pages of one list collected
// up to a cap, and one page as its answer gives it.
//
// The register does not say where its page indexes start. A list asks index
// 1 first; a register whose answer to it shows a page before it ("Has-
// PreviousPage" true, or no items while its count is above 0) counts from 0,
// and the list reads index 0 as well and follows on from there, never asking
// a page twice. What a register showed of its base is kept for the run, by
// its address (the base address of the register's API in its environment).

#include "uBdo.h"
#include "uBdoJson.h"

#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>

// "<operation>: BDO nie przesłało całej listy (...)." for a list the register
// cut short after `read` items of `total` (-1 when it gave no count).
QString BdoShortListText(const QString& operation, int read, int total);

// What a list makes of a page that offers another but brings no items: for
// most lists the register cut the list there; the key list goes on to the
// next page.
enum TBdoEmptyPage { bepEndsShort, bepGoesOn };

// The first page index of the register at `address` as learnt in this run:
// 0 or 1, -1 while not learnt.
int LearntBdoPageBase(const QString& address);
void LearnBdoPageBase(const QString& address, int base);
// Forgets every base learnt: the registers behind the addresses changed.
void ForgetBdoPageBases();

// How one list is read: the operation's name for its texts, the address of
// the register whose page base applies (none: nothing learnt or kept), the
// page cap and the rule for an empty page that offers another.
struct TBdoPaging {
  QString Operation;
  QString Address;
  int MaxPages = BdoMaxPages;
  TBdoEmptyPage EmptyPage = bepEndsShort;
};

// Whether a page offers another: its "HasNextPage" where it said it,
// otherwise its page count against its own number (from `base`; where it
// gave no number, its place `position` in the list, from 1).
bool BdoPageOffersMore(const TBdoPageStep& step, int base, int position);

// The walk over the pages of one list: which index to ask next, which pages
// belong to the list, and how it ended. A page ends the list where it offers
// no other; the list ends short where a page that offers another brings no
// items (unless the paging's EmptyPage is bepGoesOn), where a page asked for
// comes without its items, and where the rows read fall short of the list's
// count. After MaxPages pages that still offer more, the list is capped. A
// bare array says nothing of its base: where none was learnt, index 0 is read
// beside index 1 for its rows, index 1 deciding whether more follow.
class TBdoPageWalk {
public:
  explicit TBdoPageWalk(const TBdoPaging& paging);
  // The index to ask next; -1 once the list has ended.
  int Next() const { return FNext; }
  // What the page asked for at Next() brought.
  void Took(int index, const TBdoPageStep& step);
  // The rows of the page at `index` belong to the list.
  bool Keeps(int index) const;
  // How the list ended (its items left empty), `repeats` of the rows of the
  // pages kept being rows listed before by their id; `malformed` where a page
  // was no page.
  TBdoList<int> Ending(int repeats, bool malformed) const;

private:
  void Walk();
  int IndexAt(int position) const { return FBase + position - 1; }

  TBdoPaging FPaging;
  int FBase = -1;
  bool FBareExtra = false;
  std::map<int, TBdoPageStep> FSteps;
  int FRead = 0;
  // The next place in the list to judge, from 1.
  int FPosition = 1;
  int FNext = 1;
  bool FShort = false;
  bool FCapped = false;
};

// Reads the pages of a list through `readPage`(index, items), which appends
// the page's items to `items` and answers what the page brought
// (TBdoPageStep), in the walk's order. A row listed twice by its id
// (`rowId`; an empty id is no id), as where the register's list moved
// between two page reads, is one row. A page reader that meets no page raises
// EBdoMalformedPage: the list stops there, malformed, with "<operation>: BDO
// zwróciło odpowiedź w nieoczekiwanym formacie.".
template <typename T, typename F, typename I>
TBdoList<T> CollectBdoPages(const TBdoPaging& paging, F&& readPage, I&& rowId) {
  TBdoPageWalk walk(paging);
  std::map<int, QList<T>> pages;
  bool malformed = false;
  try {
    for (int index = walk.Next(); index >= 0; index = walk.Next()) {
      const TBdoPageStep step = readPage(index, pages[index]);
      walk.Took(index, step);
    }
  } catch (const EBdoMalformedPage&) {
    malformed = true;
  }
  TBdoList<T> list;
  QSet<QString> seen;
  int repeats = 0;
  for (const auto& [index, items] : pages) {
    if (!walk.Keeps(index))
      continue;
    for (const T& row : items) {
      const QString id = std::invoke(rowId, row);
      if (!id.isEmpty()) {
        if (seen.contains(id)) {
          ++repeats;
          continue;
        }
        seen.insert(id);
      }
      list.Items << row;
    }
  }
  list.EndAs(walk.Ending(repeats, malformed));
  return list;
}

// The id of a row kept as its answer gave it: its member `name`, normalised.
inline auto BdoJsonRowId(std::string_view name) {
  return [name](const TBdoJson& row) { return NormalizeBdoId(JsonStr(row, name)); };
}

// One page of a register list as its answer gives it: the "Items" array
// (none when the page has it null or left out), whether the register offers
// another page ("HasNextPage" true; left out or null, the page's counters
// decide), the counters, whether a page comes before it ("HasPreviousPage")
// and the list's count ("TotalResultNumber"). A page that is none (no object,
// an object with no member of a page, "Items" or "HasNextPage" of another
// type) raises EBdoMalformedPage with `operation`'s text. Where the page
// leaves a member out, `outer`, the answer around the page, may say it.
struct TBdoPage {
  const TBdoJson* Items = nullptr;
  bool HasNextPage = false;
  bool NextSaid = false;
  int PageNumber = -1;
  int TotalPages = -1;
  int HasPreviousPage = -1;
  int Total = -1;
  // What the page brought, for CollectBdoPages.
  TBdoPageStep Step() const;
};
TBdoPage ReadBdoPage(const TBdoJson* page, const QString& operation, const TBdoJson* outer = nullptr);

// What a bare array of `count` items brought: another page follows a full one.
TBdoPageStep BdoBareArrayStep(int count);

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
