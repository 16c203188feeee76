/*
 * Walks the pages of one register list and judges how the list ended. ReadBdoPage or
 * BdoBareArrayStep turns an answer into a TBdoPageStep; TBdoPageWalk::Took stores it by index, and
 * Walk judges the stored pages in list order and sets the index to ask next. Keeps and Ending go
 * by the position reached, so they are called after the last Took. Learnt page bases are shared
 * between walks behind a mutex; a walk's own state has no lock.
 */
#include "uBdoPaging.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cctype>
#include <iterator>

QString BdoShortListText(const QString& operation, int read, int total) {
  // A total that is not above read is left out: 40 of 120 gives "40 z 120", 40 with total -1 gives
  // "40".
  const QString counted =
      total > read ? QStringLiteral("%1 z %2").arg(read).arg(total) : QString::number(read);
  const QString sentence =
      QStringLiteral("BDO nie przesłało całej listy (odczytano pozycji: %1).").arg(counted);
  return operation.isEmpty() ? sentence : operation + QStringLiteral(": ") + sentence;
}

namespace {

struct TLearntBases {
  QMutex Mutex;
  QHash<QString, int> Bases;
};

TLearntBases& LearntBases() {
  static TLearntBases bases;
  return bases;
}

} // namespace

int LearntBdoPageBase(const QString& address) {
  TLearntBases& learnt = LearntBases();
  const QMutexLocker lock(&learnt.Mutex);
  return learnt.Bases.value(address, -1);
}

void LearnBdoPageBase(const QString& address, int base) {
  // An empty address would put the bases of unrelated lists under one key.
  if (address.isEmpty() || (base != 0 && base != 1))
    return;
  TLearntBases& learnt = LearntBases();
  const QMutexLocker lock(&learnt.Mutex);
  learnt.Bases.insert(address, base);
}

void ForgetBdoPageBases() {
  TLearntBases& learnt = LearntBases();
  const QMutexLocker lock(&learnt.Mutex);
  learnt.Bases.clear();
}

bool BdoPageOffersMore(const TBdoPageStep& step, int base, int position) {
  if (step.NextSaid)
    return step.HasNextPage;
  if (step.TotalPages < 0)
    return false;
  // Turns the page's own number into a place from 1: base 0 and PageNumber 2 give 3, so with
  // TotalPages 3 nothing follows.
  const int number = step.PageNumber >= 0 ? step.PageNumber - base + 1 : position;
  return step.TotalPages > number;
}

TBdoPageWalk::TBdoPageWalk(const TBdoPaging& paging) : FPaging(paging) {
  FBase = FPaging.Address.isEmpty() ? -1 : LearntBdoPageBase(FPaging.Address);
  FNext = FBase == 0 ? 0 : 1;
  if (FPaging.MaxPages < 1) {
    FCapped = true;
    FNext = -1;
  }
}

void TBdoPageWalk::Took(int index, const TBdoPageStep& step) {
  FSteps[index] = step;
  ++FRead;
  if (FBase < 0) {
    // The first page, index 1, of a register whose base is not known.
    if (step.Bare) {
      // Nothing tells: index 0 may hold the first rows, or repeat these.
      FBareExtra = true;
      // Base 1 holds for this walk only and is not learnt. With it set, the Took for index 0 goes
      // straight to Walk, which starts at the stored index 1.
      FBase = 1;
      FNext = 0;
      return;
    }
    const bool fromZero =
        step.HasPreviousPage == 1 || (step.HasPreviousPage < 0 && step.Count == 0 && step.Total > 0);
    FBase = fromZero ? 0 : 1;
    // Learnt only on evidence; a base of 1 taken for lack of any sign is not passed on to later
    // walks.
    if (fromZero || step.HasPreviousPage == 0)
      LearnBdoPageBase(FPaging.Address, FBase);
  }
  Walk();
}

void TBdoPageWalk::Walk() {
  // Pages may be stored ahead of their turn: with base 0 found from index 1, the walk asks index
  // 0, then judges 0 and the stored 1 in one go.
  for (auto it = FSteps.find(IndexAt(FPosition)); it != FSteps.end(); it = FSteps.find(IndexAt(FPosition))) {
    const TBdoPageStep& step = it->second;
    const bool more = BdoPageOffersMore(step, FBase, FPosition);
    const bool goesOn = FPaging.EmptyPage == bepGoesOn && more && step.Count == 0;
    // Every page after the first was offered by the one before it.
    const bool cut = (FPosition > 1 && !step.Sent && !goesOn) || (more && step.Count == 0 && !goesOn);
    // Moved on before the returns below, so that Keeps counts the page just judged, even one that
    // ends the list.
    ++FPosition;
    if (cut)
      FShort = true;
    if (cut || !more) {
      FNext = -1;
      return;
    }
  }
  // Reached only while the list still goes on, so a list ending exactly on its last allowed page
  // is not capped.
  if (FRead >= FPaging.MaxPages) {
    FCapped = true;
    FNext = -1;
    return;
  }
  FNext = IndexAt(FPosition);
}

bool TBdoPageWalk::Keeps(int index) const {
  if (FBareExtra && index == 0)
    return true;
  // Only judged pages count: with base 1 and FPosition 4, indexes 1 to 3 are kept.
  return FBase >= 0 && index >= FBase && index - FBase + 1 < FPosition;
}

TBdoList<int> TBdoPageWalk::Ending(int repeats, bool malformed) const {
  TBdoList<int> end;
  if (malformed) {
    end.Malformed = true;
    end.MalformedText = BdoUnexpectedFormatText(FPaging.Operation);
    return end;
  }
  // The largest count any page gave, against the rows of the list's pages.
  int total = -1;
  // Repeats are taken off first: pages of 50, 50 and 20 rows with one repeat give 119, short of a
  // total of 120.
  int read = -repeats;
  for (const auto& [index, step] : FSteps) {
    total = std::max(total, step.Total);
    if (Keeps(index))
      read += step.Count;
  }
  // A capped list is expected to hold fewer rows than the total, so the count is compared only
  // without a cap.
  if (FShort || (!FCapped && total > read)) {
    end.Short = true;
    end.ShortText = BdoShortListText(FPaging.Operation, read, total);
  } else if (FCapped) {
    end.Capped = true;
  }
  return end;
}

TBdoPageStep BdoBareArrayStep(int count) {
  TBdoPageStep step;
  step.Sent = true;
  step.Count = count;
  step.NextSaid = true;
  // A full last page leads to one more request; an empty array there ends the list normally.
  step.HasNextPage = count >= BdoPageSize;
  step.Bare = true;
  return step;
}

namespace {

// The member is there, null or not (names ignoring ASCII case).
bool HasMember(const TBdoJson& object, std::string_view name) {
  if (!object.is_object())
    return false;
  for (const auto& member : object.items()) {
    const std::string& key = member.key();
    // The sizes are compared first because std::equal reads as many characters of name as key has.
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return true;
  }
  return false;
}

const TBdoJson* PageMember(const TBdoJson& page, const TBdoJson* outer, std::string_view name) {
  const TBdoJson* found = JsonFind(page, name);
  if (!found && outer && outer->is_object())
    found = JsonFind(*outer, name);
  return found;
}

} // namespace

TBdoPage ReadBdoPage(const TBdoJson* page, const QString& operation, const TBdoJson* outer) {
  if (!page || !page->is_object())
    throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
  // An object without any member of a page ({"Message": ...}) is no page.
  static constexpr std::string_view PageMembers[] = {
      "Items",    "HasNextPage",    "PageNumber", "TotalPagesNumber", "TotalResultNumber",
      "PageSize", "HasPreviousPage"};
  // A member that is present but null still makes a page; of the outer answer only HasNextPage
  // counts here.
  if (std::none_of(std::begin(PageMembers), std::end(PageMembers), [&](std::string_view name) {
        return HasMember(*page, name) || (outer && name == "HasNextPage" && HasMember(*outer, name));
      }))
    throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
  TBdoPage read;
  // Points into the caller's JSON, which must outlive the returned page.
  read.Items = JsonFind(*page, "Items");
  const TBdoJson* next = PageMember(*page, outer, "HasNextPage");
  if ((read.Items && !read.Items->is_array()) || (next && !next->is_boolean()))
    throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
  read.NextSaid = next != nullptr;
  read.HasNextPage = next && next->get<bool>();
  // Counters of another type, or below 0, are not given.
  const auto counter = [&](std::string_view name) {
    const TBdoJson* value = PageMember(*page, outer, name);
    // Capped at 1 << 30 so that the cast to int and the page arithmetic cannot overflow.
    return value && value->is_number_integer() && value->get<long long>() >= 0
               ? static_cast<int>(std::min<long long>(value->get<long long>(), 1 << 30))
               : -1;
  };
  read.PageNumber = counter("PageNumber");
  read.TotalPages = counter("TotalPagesNumber");
  read.Total = counter("TotalResultNumber");
  if (const TBdoJson* previous = PageMember(*page, outer, "HasPreviousPage");
      previous && previous->is_boolean())
    read.HasPreviousPage = previous->get<bool>() ? 1 : 0;
  return read;
}

TBdoPageStep TBdoPage::Step() const {
  TBdoPageStep step;
  // Kept apart from Count, as a missing array cuts a later page short while an empty one may end
  // the list normally.
  step.Sent = Items != nullptr;
  step.Count = Items ? static_cast<int>(Items->size()) : 0;
  step.HasNextPage = HasNextPage;
  step.NextSaid = NextSaid;
  step.PageNumber = PageNumber;
  step.TotalPages = TotalPages;
  step.HasPreviousPage = HasPreviousPage;
  step.Total = Total;
  return step;
}
