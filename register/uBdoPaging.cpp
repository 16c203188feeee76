#include "uBdoPaging.h"

#include <algorithm>
#include <cctype>
#include <iterator>

QString BdoShortListText(const QString& operation, int read, int total) {
  const QString counted =
      total > read ? QStringLiteral("%1 z %2").arg(read).arg(total) : QString::number(read);
  const QString sentence =
      QStringLiteral("BDO nie przesłało całej listy (odczytano pozycji: %1).").arg(counted);
  return operation.isEmpty() ? sentence : operation + QStringLiteral(": ") + sentence;
}

namespace {

// The member is there, null or not (names ignoring ASCII case).
bool HasMember(const TBdoJson& object, std::string_view name) {
  if (!object.is_object())
    return false;
  for (const auto& member : object.items()) {
    const std::string& key = member.key();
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
  if (std::none_of(std::begin(PageMembers), std::end(PageMembers), [&](std::string_view name) {
        return HasMember(*page, name) || (outer && name == "HasNextPage" && HasMember(*outer, name));
      }))
    throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
  TBdoPage read;
  read.Items = JsonFind(*page, "Items");
  const TBdoJson* next = JsonFind(*page, "HasNextPage");
  if (!next && outer && outer->is_object())
    next = JsonFind(*outer, "HasNextPage");
  if ((read.Items && !read.Items->is_array()) || (next && !next->is_boolean()))
    throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
  read.HasNextPage = next && next->get<bool>();
  const TBdoJson* total = PageMember(*page, outer, "TotalResultNumber");
  if (total && total->is_number_integer() && total->get<long long>() >= 0)
    read.Total = static_cast<int>(std::min<long long>(total->get<long long>(), 1 << 30));
  return read;
}

TBdoPageStep TBdoPage::Step() const {
  TBdoPageStep step;
  step.Sent = Items != nullptr;
  step.Count = Items ? static_cast<int>(Items->size()) : 0;
  step.HasNextPage = HasNextPage;
  step.Total = Total;
  return step;
}
