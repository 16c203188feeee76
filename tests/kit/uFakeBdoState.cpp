/*
 * Turns the fake register's cards, municipal records and annual reports into one JSON value and
 * lists where two such values differ. Take gathers the parts and then passes the whole value
 * through StateCanonical, so that two spellings of one instant compare equal. ChangesTo walks a
 * before and an after value together with StateDiff, which builds a readable path on the way down
 * and adds an entry where the two part. The changes can then be filtered by path ending and
 * printed with Describe.
 */
#include "uFakeBdoState.h"

#include "uFakeBdoCards.h"
#include "uFakeBdoMunicipal.h"
#include "uFakeBdoReports.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Records in arrays are named by their own id where they have one, so a
// difference reads as the card's, not as a position.
const char* const StateIdMembers[] = {"KpoId", "KpokId", "KeoId", "KeokId", "ReportId"};

// The known ids win, in their listed order, then the first string member whose name ends in "Id".
// EupId is passed over because it names a place of business, which several records can share:
// {"EupId":"e1","EntryId":"n7"} is named n7. With no id the position is used.
std::string StateItemName(const TFakeJson& item, std::size_t index) {
  if (item.is_object()) {
    for (const char* name : StateIdMembers)
      if (const auto it = item.find(name); it != item.end() && it->is_string())
        return it->get<std::string>();
    for (const auto& [name, value] : item.items())
      if (name.size() > 2 && name.ends_with("Id") && value.is_string() && name != "EupId")
        return value.get<std::string>();
  }
  return std::to_string(index);
}

std::string StateText(const TFakeJson* value) { return value ? value->dump() : std::string("(brak)"); }

// A null pointer means that the side lacks the member, which is not the same as a JSON null: the
// first prints "(brak)", the second "null".
void StateDiff(const std::string& path, const TFakeJson* before, const TFakeJson* after,
               std::vector<TFakeStateChange>& out) {
  if (before && after && *before == *after)
    return;
  if (before && after && before->is_object() && after->is_object()) {
    for (const auto& [name, value] : before->items()) {
      const auto it = after->find(name);
      StateDiff(path + "." + name, &value, it == after->end() ? nullptr : &*it, out);
    }
    // The first loop met the members of `before`, removed ones included, so only the added ones
    // are left for this one.
    for (const auto& [name, value] : after->items())
      if (!before->contains(name))
        StateDiff(path + "." + name, nullptr, &value, out);
    return;
  }
  // Items are paired by position, and the id serves only for the path. If another item takes a
  // place, its members are listed under the id of the item that stood there before.
  if (before && after && before->is_array() && after->is_array()) {
    const std::size_t count = std::max(before->size(), after->size());
    for (std::size_t i = 0; i < count; ++i) {
      const TFakeJson* b = i < before->size() ? &(*before)[i] : nullptr;
      const TFakeJson* a = i < after->size() ? &(*after)[i] : nullptr;
      StateDiff(path + "[" + StateItemName(b ? *b : *a, i) + "]", b, a, out);
    }
    return;
  }
  // Reached by differing scalars, by values of different kinds and by a member or item on one side
  // only, which gives one change with its whole JSON text.
  out.push_back({path, StateText(before), StateText(after)});
}

// Times in one form (UTC with milliseconds): the register keeps the instant,
// not the text a body wrote it in.
void StateCanonical(TFakeJson& value) {
  static const QRegularExpression time(
      QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})?$)"));
  if (value.is_object() || value.is_array()) {
    for (TFakeJson& item : value)
      StateCanonical(item);
  } else if (value.is_string()) {
    // "2024-03-05T14:30:00+01:00" becomes "2024-03-05T13:30:00.000Z". A text without a zone is
    // read as local time, and a bare date does not match the pattern and stays as it is.
    const QString text = QString::fromStdString(value.get<std::string>());
    if (time.match(text).hasMatch())
      if (const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs); at.isValid())
        value = at.toUTC().toString(Qt::ISODateWithMs).toStdString();
  }
}

// The members are listed by hand, so a new report member takes no part in comparisons until it is
// added here.
TFakeJson ReportJson(const TFakeBdoReport& report) {
  return {
      {"ReportId", report.ReportId},       {"Year", report.Year},         {"Status", report.Status},
      {"OfficeId", report.OfficeId},       {"Email", report.Email},       {"Phone", report.Phone},
      {"SubmittedAt", report.SubmittedAt}, {"Section1", report.Section1}, {"Section11", report.Section11}};
}

} // namespace

TFakeRegisterState TFakeRegisterState::Take(const TFakeBdoCards* cards, const TFakeBdoMunicipal* municipal,
                                            const TFakeBdoReports* reports) {
  TFakeRegisterState state;
  if (cards)
    state.FValue["Cards"] = cards->Snapshot();
  if (municipal)
    state.FValue["Municipal"] = municipal->Snapshot();
  if (reports) {
    TFakeJson list = TFakeJson::array();
    for (const TFakeBdoReport& report : reports->State().Reports)
      list.push_back(ReportJson(report));
    state.FValue["Reports"] = list;
  }
  StateCanonical(state.FValue);
  return state;
}

std::vector<TFakeStateChange> TFakeRegisterState::ChangesTo(const TFakeRegisterState& after) const {
  std::vector<TFakeStateChange> changes;
  StateDiff("$", &FValue, &after.FValue, changes);
  return changes;
}

// Endings are compared as plain text, so the leading dot matters: ".Status" drops
// "$.Reports[r1].Status", while "Status" would also drop a member called OfficeStatus. A whole
// item added or removed has a path ending in "]", so no member name hides it.
std::vector<TFakeStateChange> TFakeRegisterState::ChangesTo(const TFakeRegisterState& after,
                                                            const std::vector<std::string>& allowed) const {
  std::vector<TFakeStateChange> changes = ChangesTo(after);
  std::erase_if(changes, [&](const TFakeStateChange& change) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& end) { return change.Path.ends_with(end); });
  });
  return changes;
}

std::string TFakeRegisterState::Describe(const std::vector<TFakeStateChange>& changes) {
  std::string text;
  for (const TFakeStateChange& change : changes)
    text += change.Path + ": " + change.Before + " -> " + change.After + "\n";
  return text;
}
