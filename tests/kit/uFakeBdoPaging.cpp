/*
 * Alters pages of a paged list in known ways and judges what a list reader made of them.
 * FakePageVariants builds the cases; FakeServePages puts one behind a new route, while
 * FakeVaryPages rewrites the answers of an existing one, and both hand each page to
 * TFakePageVariant::Apply. The LosesRows set when the case was built is what FakeListJudgement
 * later holds the window's rows, status and colour against. Copies of a variant share one LastRows
 * map, so a repeated row appears only if the page before it was answered earlier.
 */
#include "uFakeBdoPaging.h"

#include "uFakeBdoFlow.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace {

// The text becomes part of a variant's Name; the return after the switch serves values outside the
// enumerators.
const char* ChangeName(TFakePageChange change) {
  switch (change) {
  case TFakePageChange::None: return "every page as paged";
  case TFakePageChange::NoItems: return "Items left out";
  case TFakePageChange::NullItems: return "Items null";
  case TFakePageChange::EmptyOffersMore: return "no items, another page offered";
  case TFakePageChange::EndsEarly: return "HasNextPage false";
  case TFakePageChange::NoNextFlag: return "HasNextPage left out";
  case TFakePageChange::NoNextFlagNorCounters: return "HasNextPage, PageNumber and TotalPagesNumber left out";
  case TFakePageChange::NoCounters: return "PageNumber and TotalPagesNumber left out";
  case TFakePageChange::NoCount: return "TotalResultNumber left out";
  case TFakePageChange::NoPage: return "no page ({\"Message\": ...})";
  case TFakePageChange::RowRepeated: return "the last row of the page before listed again";
  }
  return "";
}

// The page index and size of a request, from its body or its query.
std::pair<int, int> PageOfRequest(const TFakeHttpRequest& request) {
  // A GET carries its paging in the query, other methods in the body. An absent index becomes -1
  // and an absent size 50; a size of zero, below zero or not a number is raised to 1.
  if (request.Method == "GET") {
    const std::string index = request.Param("PaginationParameters.Page.Index");
    const std::string size = request.Param("PaginationParameters.Page.Size");
    return {index.empty() ? -1 : std::atoi(index.c_str()),
            std::max(1, size.empty() ? 50 : std::atoi(size.c_str()))};
  }
  return FakePageOf(request.Json());
}

} // namespace

void TFakePageVariant::Apply(TFakeJson& page, int place) const {
  TFakeJson* items = page.is_object() && page.contains("Items") ? &page["Items"] : nullptr;
  // The last row is noted for every page that has rows, not just the changed one, because a later
  // page may repeat it. With A B C on page 1 and D E F on page 2, RowRepeated on page 2 answers C
  // D E F and notes F. The copy is taken before the insert, which may move the array's elements.
  if (items && items->is_array() && !items->empty()) {
    const TFakeJson last = items->back();
    if (Change == TFakePageChange::RowRepeated && place == Page && LastRows->count(place - 1))
      items->insert(items->begin(), LastRows->at(place - 1));
    (*LastRows)[place] = last;
  }
  // This change concerns the whole list and has Page 0, which no place from 1 equals, so it must
  // be handled before the test of the place.
  if (Change == TFakePageChange::NoCount) {
    page.erase("TotalResultNumber");
    return;
  }
  if (place != Page)
    return;
  switch (Change) {
  case TFakePageChange::None:
  case TFakePageChange::NoCount:
  case TFakePageChange::RowRepeated: break;
  case TFakePageChange::NoItems: page.erase("Items"); break;
  case TFakePageChange::NullItems: page["Items"] = nullptr; break;
  case TFakePageChange::EmptyOffersMore:
    page["Items"] = TFakeJson::array();
    page["HasNextPage"] = true;
    break;
  case TFakePageChange::EndsEarly: page["HasNextPage"] = false; break;
  case TFakePageChange::NoNextFlag: page.erase("HasNextPage"); break;
  case TFakePageChange::NoNextFlagNorCounters:
    page.erase("HasNextPage");
    page.erase("PageNumber");
    page.erase("TotalPagesNumber");
    break;
  case TFakePageChange::NoCounters:
    page.erase("PageNumber");
    page.erase("TotalPagesNumber");
    break;
  case TFakePageChange::NoPage: page = TFakeJson{{"Message", "Przerwa techniczna"}}; break;
  }
}

// For 3 pages this gives 26 variants: 2 for the whole list, 3 times 8 less EndsEarly on the last
// page, and the repeated row. For 1 page it gives 9.
std::vector<TFakePageVariant> FakePageVariants(int pages) {
  std::vector<TFakePageVariant> out;
  out.push_back({ChangeName(TFakePageChange::None), TFakePageChange::None, 0, false, false});
  out.push_back({ChangeName(TFakePageChange::NoCount), TFakePageChange::NoCount, 0, true, false});
  for (int page = 1; page <= pages; ++page)
    for (const TFakePageChange change :
         {TFakePageChange::NoItems, TFakePageChange::NullItems, TFakePageChange::EmptyOffersMore,
          TFakePageChange::EndsEarly, TFakePageChange::NoNextFlag, TFakePageChange::NoNextFlagNorCounters,
          TFakePageChange::NoCounters, TFakePageChange::NoPage}) {
      const bool last = page == pages;
      // The last page ends the list as it is.
      if (last && change == TFakePageChange::EndsEarly)
        continue;
      TFakePageVariant variant;
      variant.Name = "page " + std::to_string(page) + ": " + ChangeName(change);
      variant.Change = change;
      variant.Page = page;
      // These changes drop members the contract may require. Null or missing items stay within it,
      // though they lose rows.
      variant.OffContract = change == TFakePageChange::NoNextFlag ||
                            change == TFakePageChange::NoNextFlagNorCounters ||
                            change == TFakePageChange::NoCounters || change == TFakePageChange::NoPage;
      // Without its flag a page's counters say whether more follow; without
      // both, the page is taken for the last.
      variant.LosesRows = change != TFakePageChange::NoCounters && change != TFakePageChange::NoNextFlag &&
                          !(last && change == TFakePageChange::NoNextFlagNorCounters);
      out.push_back(variant);
    }
  // A single page has no page before it to repeat from. Both flags keep their false default: the
  // page is well formed and no row is lost, so a reader is expected to show the whole list without
  // the double.
  if (pages >= 2) {
    TFakePageVariant repeated;
    repeated.Name = "page " + std::to_string(pages) + ": " + ChangeName(TFakePageChange::RowRepeated);
    repeated.Change = TFakePageChange::RowRepeated;
    repeated.Page = pages;
    out.push_back(repeated);
  }
  return out;
}

// Filters the full set, so names, flags and order stay those of FakePageVariants. Two or more
// pages give six variants; one page gives three, as the page 2 cases and the repeated row do not
// exist.
std::vector<TFakePageVariant> FakeWindowVariantsFromZero(int pages) {
  std::vector<TFakePageVariant> out;
  for (const TFakePageVariant& variant : FakePageVariants(pages))
    if (variant.Change == TFakePageChange::None || variant.Change == TFakePageChange::RowRepeated ||
        (variant.Page == 1 && variant.Change == TFakePageChange::EmptyOffersMore) ||
        (variant.Page == 1 && variant.Change == TFakePageChange::NoNextFlag) ||
        (variant.Page == 2 && variant.Change == TFakePageChange::NoItems) ||
        (variant.Page == 2 && variant.Change == TFakePageChange::NoPage))
      out.push_back(variant);
  return out;
}

void FakeServePages(TFakeBdoServer& server, const std::string& method, const std::string& path, int count,
                    std::function<TFakeJson(int)> itemAt, const TFakePageVariant& variant,
                    std::function<TFakeJson(TFakeJson)> wrap, bool needsToken) {
  // The handler outlives this call and so owns its copies. Its copy of the variant still shares
  // LastRows with the caller's.
  server.AddRoute(
      method, path,
      [count, itemAt = std::move(itemAt), variant, wrap = std::move(wrap)](const TFakeHttpRequest& request,
                                                                           TFakeBdoState& state) {
        // The first index is read from the state on each request, so a change of base after the
        // route was added is followed.
        const auto [index, size] = PageOfRequest(request);
        const int first = state.FirstPageIndex;
        TFakeJson page = FakePageAnswer(count, index, size, itemAt, first);
        // Turns the register's page number into a place from 1: number 0 under base 0 and number 1
        // under base 1 both give place 1. The span's number is used because the requested index
        // may be -1.
        variant.Apply(page, FakePageSpan(count, index, size, first).Number - first + 1);
        TFakeHttpAnswer answer = TFakeHttpAnswer::Json(200, wrap ? wrap(page) : page);
        // Applies to every page served through the variant, including those it leaves unchanged.
        return variant.OffContract ? answer.Odd() : answer;
      },
      needsToken);
}

void FakeVaryPages(TFakeBdoServer& server, const std::string& method, const std::string& path,
                   const TFakePageVariant& variant, const std::string& container) {
  // Taken once, when the variation is installed; a base changed on the server afterwards is not
  // seen here, so set it first.
  const int first = server.FirstPageIndex();
  server.VaryAnswers(method, path, [variant, container, first](TFakeHttpAnswer& AAnswer) {
    // Parsing without exceptions gives a discarded value for a body that is not JSON; it is no
    // object, so that answer passes through untouched.
    TFakeJson body = TFakeJson::parse(AAnswer.Body, nullptr, false);
    // Points into body, so that assigning the altered page through it also updates what is dumped
    // at the end. The container's name is matched without regard to case.
    TFakeJson* page = container.empty() ? &body : nullptr;
    if (!container.empty() && body.is_object())
      for (auto& [name, value] : body.items())
        if (FakeLower(name) == FakeLower(container))
          page = &value;
    if (!page || !page->is_object())
      return;
    // A page without a whole-number "PageNumber" counts as the first. With base 0, number 1 gives
    // place 2.
    int index = first;
    for (const auto& [name, value] : page->items())
      if (FakeLower(name) == "pagenumber" && value.is_number_integer())
        index = value.get<int>();
    // The register's casing of the members is kept.
    TFakeJson plain = TFakeJson::object();
    // Apply knows only capitalised names, so "items" is handed over as "Items" and renamed back
    // afterwards. A member that Apply adds, such as "Message", has no entry here and keeps its
    // capital.
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& [name, value] : page->items()) {
      std::string capital = name;
      if (!capital.empty())
        capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
      names.emplace_back(capital, name);
      plain[capital] = value;
    }
    variant.Apply(plain, index - first + 1);
    TFakeJson out = TFakeJson::object();
    for (const auto& [name, value] : plain.items()) {
      std::string original = name;
      for (const auto& [capital, as] : names)
        if (capital == name)
          original = as;
      out[original] = value;
    }
    *page = out;
    AAnswer.Body = body.dump();
    // The mark is only ever set, so one the answer already carried survives.
    if (variant.OffContract)
      AAnswer.OffContract = true;
  });
}

namespace {

// Names just the first missing and the first extra row. Shown A C against A B C reads "2 rows
// shown of the register's 3; first missing B". A row shown twice is neither missing nor extra and
// shows up in the counts alone.
std::string RowsDifference(const QStringList& shown, const QStringList& whole) {
  std::string text =
      std::to_string(shown.size()) + " rows shown of the register's " + std::to_string(whole.size());
  for (const QString& row : whole)
    if (!shown.contains(row)) {
      text += "; first missing " + row.toStdString();
      break;
    }
  for (const QString& row : shown)
    if (!whole.contains(row)) {
      text += "; not in the register " + row.toStdString();
      break;
    }
  if (shown.size() == whole.size() && shown != whole)
    text += "; in another order";
  return text;
}

} // namespace

std::string FakeListJudgement(const TFakePageVariant& variant, const TFakeShownList& shown,
                              const QStringList& whole) {
  std::string problems;
  const auto add = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
  // Calling the list incomplete is accepted only for variants that lose rows; the rows shown are
  // then not compared.
  if (shown.SaysIncomplete && !variant.LosesRows)
    add("called incomplete though every row can arrive");
  // The comparison covers order and doubles too, so a row met twice must have been dropped. Even a
  // full match is a problem when the variant loses rows, as the next branch reports.
  if (!shown.SaysIncomplete && shown.Rows != whole)
    add("called complete with " + RowsDifference(shown.Rows, whole));
  else if (!shown.SaysIncomplete && variant.LosesRows)
    add("called complete though rows were lost");
  // Checked apart from the rows, so one judgement can hold two problems joined by "; ".
  if (shown.InIncompleteColour != shown.SaysIncomplete)
    add(shown.SaysIncomplete ? "not in the colour of an incomplete list"
                             : "in the colour of an incomplete list");
  // The status text is added only to a failure, since an empty result is what tells the caller the
  // window judged soundly.
  return problems.empty() ? problems : problems + ", status \"" + shown.Status.toStdString() + "\"";
}
