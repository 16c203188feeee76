/*
 * Derives sample answers from the register's contract, together with a list of single changes to
 * them, and plays those changes one by one through the fake server. TWalk reads a route's schemas
 * and writes each change as a variant: a path, a kind and a readable name. FakeVaryAnswers hands a
 * variant to the server, where Apply edits the parsed body of an answer before it is sent, and
 * FakeForEachVariant repeats a test's scenario for each variant in a list. The update mode decides
 * which variants are worth running and, in FakeMayBeLost, which member a save may lose. Member
 * names are matched ignoring case, because answers come in several casings.
 */
#include "uFakeBdoVariants.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

struct TType {
  std::string Base;   // "object", "array", "uuid", ...
  std::string Schema; // of an object or of an array's items
  bool Nullable = false;
};

// Splits a declared type into its parts. For "array:T?" the last mark sets Nullable, the colon
// parts "array" from "T", and T stands for the route's own item schema.
TType ParseType(std::string declared, const TFakeContractRoute& route) {
  TType type;
  if (!declared.empty() && declared.back() == '?') {
    type.Nullable = true;
    declared.pop_back();
  }
  const auto colon = declared.find(':');
  type.Base = declared.substr(0, colon);
  if (colon != std::string::npos) {
    type.Schema = declared.substr(colon + 1);
    if (!type.Schema.empty() && type.Schema.back() == '?')
      type.Schema.pop_back();
    if (type.Schema == "T")
      type.Schema = route.ItemSchema;
  }
  return type;
}

using TMembers = std::vector<std::pair<std::string, std::string>>;

// An unknown or empty schema name gives an empty list, so callers walk no members and need no null
// check. The list is static because a reference to it is returned.
const TMembers& Members(const std::string& schema) {
  static const TMembers none;
  const TMembers* members = TFakeBdoContract::Instance().Schema(schema);
  return members ? *members : none;
}

// A page is known by its shape, not by the route's kind, so a page nested in another answer is
// recognised too.
bool IsPage(const TMembers& members) {
  bool items = false, next = false;
  for (const auto& [name, type] : members) {
    items = items || FakeLower(name) == "items";
    next = next || FakeLower(name) == "hasnextpage";
  }
  return items && next;
}

// Seeds are a flat object looked up by member name alone, so one seed fills that member at
// whatever depth it occurs.
const TFakeJson* Seed(const TFakeJson& seeds, const std::string& name) {
  if (!seeds.is_object())
    return nullptr;
  for (const auto& [key, value] : seeds.items())
    if (FakeLower(key) == FakeLower(name))
      return &value;
  return nullptr;
}

// An id of its own for each member name, the same in every answer.
std::string SampleGuid(const std::string& name) {
  // Hashing the lower-case name gives "KpoId" and "kpoId" the same id, so one record keeps its id
  // across answers in different casings.
  std::uint32_t hash = 2166136261u;
  for (const char c : FakeLower(name))
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char text[40];
  // The groups come to 8-4-4-4-12 characters, 36 in all, which fits the buffer with its end mark.
  // The mask keeps the hash part of the third group to three digits after the fixed 4.
  std::snprintf(text, sizeof text, "%08x-5eed-4%03x-8000-%012x", hash, hash & 0xfffu, hash);
  return text;
}

TFakeJson FullValue(const TType& type, const std::string& name, const TFakeJson& seeds,
                    const TFakeContractRoute& route, int depth);

// Builds an object with every member of the schema present. A seed replaces the whole member, even
// an object or a list, and nothing is generated inside it.
TFakeJson FullObject(const std::string& schema, const TFakeJson& seeds, const TFakeContractRoute& route,
                     int depth) {
  TFakeJson out = TFakeJson::object();
  // Schemas may refer to themselves, so the descent has to end somewhere: objects at depths 0 to 8
  // are filled and one at depth 9 stays empty.
  if (depth > 8)
    return out;
  const TMembers& members = Members(schema);
  for (const auto& [name, declared] : members) {
    if (const TFakeJson* seed = Seed(seeds, name))
      out[name] = *seed;
    else
      out[name] = FullValue(ParseType(declared, route), name, seeds, route, depth + 1);
  }
  // The general sample values would make a page contradict itself, with seven pages and a next one
  // that does not exist. The paging members are therefore set last, over seeds as well, to
  // describe a single last page: three seeded items give a total of 3 and no next page.
  if (IsPage(members)) {
    std::size_t count = 0;
    for (const auto& [name, value] : out.items())
      if (FakeLower(name) == "items" && value.is_array())
        count = value.size();
    for (const auto& [name, declared] : members) {
      const std::string key = FakeLower(name);
      if (key == "pagenumber" || key == "totalpagesnumber")
        out[name] = 1;
      else if (key == "pagesize")
        out[name] = 50;
      else if (key == "totalresultnumber")
        out[name] = count;
      else if (key == "hasnextpage" || key == "haspreviouspage")
        out[name] = false;
    }
  }
  return out;
}

// Text members get their own name as the value, so a test that finds "Locality" in a window knows
// which member it came from. The numbers are not zero and the booleans are true, so a value that
// was read differs from a default one. A list gets one item.
TFakeJson FullValue(const TType& type, const std::string& name, const TFakeJson& seeds,
                    const TFakeContractRoute& route, int depth) {
  if (type.Base == "object")
    return FullObject(type.Schema, seeds, route, depth);
  if (type.Base == "array")
    return TFakeJson::array({FullObject(type.Schema, seeds, route, depth)});
  if (type.Base == "uuid")
    return SampleGuid(name);
  if (type.Base == "date-time")
    return "2024-03-05T14:30:00.000+01:00";
  if (type.Base == "double")
    return 1.25;
  if (type.Base == "boolean")
    return true;
  if (type.Base == "int32" || type.Base == "int64")
    return 7;
  return name;
}

// ---------------------------------------------------------------------------
// The schema walk

std::string PathText(const std::vector<std::string>& path) {
  // The list step joins without a dot: Items, [], Name reads "$.Items[].Name".
  std::string text = "$";
  for (const std::string& step : path)
    text += step == "[]" ? step : "." + step;
  return text;
}

TFakeAnswerVariant Variant(TFakeVariantKind kind, std::vector<std::string> path, const std::string& what,
                           bool offContract = false) {
  TFakeAnswerVariant variant;
  variant.Kind = kind;
  // The name is built from the variant's own path, since `path` has been moved from by then.
  variant.Path = std::move(path);
  variant.Name = PathText(variant.Path) + ": " + what;
  variant.OffContract = offContract;
  return variant;
}

const char* SlotText(TFakeSlot slot) {
  switch (slot) {
  case TFakeSlot::Keep: return "kept";
  case TFakeSlot::Empty: return "[]";
  case TFakeSlot::True: return "true";
  case TFakeSlot::False: return "false";
  case TFakeSlot::Null: return "null";
  case TFakeSlot::Absent: return "left out";
  }
  return "";
}

// One walk serves two lists. With Malformed false it collects the changes the contract allows,
// with true only those it forbids, so the two lists do not overlap. It holds references, so the
// route and the list must outlive it.
struct TWalk {
  const TFakeContractRoute& Route;
  bool Malformed; // collect the changes the contract does not allow
  std::vector<TFakeAnswerVariant>& Out;

  // Scalars get no change of type here; only objects and lists do. Null and absence are added for
  // an object that is not nullable, because for a nullable one they are allowed changes and belong
  // to the other walk.
  void OtherTypes(const std::vector<std::string>& path, const TType& type, bool listShape) {
    if (type.Base != "object" && type.Base != "array")
      return;
    const bool page = type.Base == "object" && IsPage(Members(type.Schema));
    std::vector<TFakeAnswerVariant> changes{
        Variant(TFakeVariantKind::OtherType, path, "\"x\" (off the contract)", true)};
    if (type.Base == "object" && !type.Nullable) {
      changes.push_back(Variant(TFakeVariantKind::Null, path, "null (off the contract)", true));
      changes.push_back(Variant(TFakeVariantKind::Absent, path, "left out (off the contract)", true));
    }
    for (TFakeAnswerVariant& change : changes) {
      // ListShape marks a change that breaks the list itself: the page object as a whole, or one
      // of the two members that carry its paging.
      change.ListShape = listShape || page;
      Out.push_back(std::move(change));
    }
  }

  // Adds the changes of each member and then goes down into objects and list items. A nullable
  // list gives three allowed changes (null, left out, empty), a nullable text two and a required
  // text none.
  void Object(const std::string& schema, const std::vector<std::string>& path, int depth) {
    if (depth > 8)
      return;
    const TMembers& members = Members(schema);
    const bool page = IsPage(members);
    for (const auto& [name, declared] : members) {
      const TType type = ParseType(declared, Route);
      std::vector<std::string> at = path;
      at.push_back(name);
      const std::string key = FakeLower(name);
      // Items and HasNextPage only mean something together, so their allowed states are left to
      // Pages, which combines them. They are single changes only in the malformed walk.
      const bool paging = page && (key == "items" || key == "hasnextpage");
      if (Malformed) {
        OtherTypes(at, type, paging);
        // OtherTypes passes over a boolean, so the wrong type for HasNextPage is added here.
        if (paging && key == "hasnextpage") {
          Out.push_back(Variant(TFakeVariantKind::OtherType, at, "\"x\" (off the contract)", true));
          Out.back().ListShape = true;
        }
      } else if (!paging) {
        if (type.Nullable) {
          Out.push_back(Variant(TFakeVariantKind::Null, at, "null"));
          Out.push_back(Variant(TFakeVariantKind::Absent, at, "left out"));
        }
        if (type.Base == "array")
          Out.push_back(Variant(TFakeVariantKind::EmptyArray, at, "[]"));
      }
      if (type.Base == "object")
        Object(type.Schema, at, depth + 1);
      if (type.Base == "array") {
        // The list step is pushed after the list's own changes have taken their copy of the path.
        // `at` belongs to this member alone, so its siblings are not affected.
        at.push_back("[]");
        Object(type.Schema, at, depth + 1);
      }
    }
    if (page && !Malformed)
      Pages(members, path);
  }

  // Every pair of states of "Items" and "HasNextPage" the page's schema
  // allows, but the well-formed last page itself.
  void Pages(const TMembers& members, const std::vector<std::string>& path) {
    // Two required members give 2 x 2 - 1 = 3 variants, one nullable member gives 4 x 2 - 1 = 7
    // and two give 4 x 4 - 1 = 15. The one taken off is the kept items with no next page, which is
    // the well-formed answer already in the list.
    bool itemsNullable = false, nextNullable = false;
    for (const auto& [name, declared] : members) {
      const TType type = ParseType(declared, Route);
      if (FakeLower(name) == "items")
        itemsNullable = type.Nullable;
      if (FakeLower(name) == "hasnextpage")
        nextNullable = type.Nullable;
    }
    std::vector<TFakeSlot> items{TFakeSlot::Keep, TFakeSlot::Empty};
    std::vector<TFakeSlot> next{TFakeSlot::False, TFakeSlot::True};
    if (itemsNullable) {
      items.push_back(TFakeSlot::Null);
      items.push_back(TFakeSlot::Absent);
    }
    if (nextNullable) {
      next.push_back(TFakeSlot::Null);
      next.push_back(TFakeSlot::Absent);
    }
    for (TFakeSlot i : items)
      for (TFakeSlot n : next) {
        if (i == TFakeSlot::Keep && n == TFakeSlot::False)
          continue;
        // The path is that of the page, not of a member, because Apply sets both members at once.
        TFakeAnswerVariant variant =
            Variant(TFakeVariantKind::Page, path,
                    std::string("page with Items ") + SlotText(i) + ", HasNextPage " + SlotText(n));
        variant.Items = i;
        variant.Next = n;
        Out.push_back(variant);
      }
  }

  // Starts the walk by the kind of answer. A bare list begins under "[]", and kinds without a
  // schema, such as a string, add nothing.
  void Answer() {
    const std::string& kind = Route.AnswerKind;
    if (kind == "object" || kind == "page")
      Object(Route.AnswerSchema, {}, 0);
    else if (kind == "array") {
      if (!Malformed)
        Out.push_back(Variant(TFakeVariantKind::EmptyArray, {}, "[]"));
      Object(Route.ItemSchema, {"[]"}, 0);
    }
  }
};

// Runs `apply` on each object that holds the member at the end of the path,
// with the member's name as the object spells it (or the path's when absent).
template <typename F>
void AtMember(TFakeJson& node, const std::vector<std::string>& path, std::size_t at, F&& apply) {
  if (at >= path.size())
    return;
  // A list step goes into each item, so one variant changes the member in all records of the list,
  // not just in the first.
  if (path[at] == "[]") {
    if (node.is_array())
      for (TFakeJson& item : node)
        AtMember(item, path, at + 1, apply);
    return;
  }
  if (!node.is_object())
    return;
  // The spelling is settled before `apply` runs, because `apply` may erase or add members and must
  // not do so during the loop.
  std::string name = path[at];
  for (const auto& [key, value] : node.items())
    if (FakeLower(key) == FakeLower(path[at]))
      name = key;
  if (at + 1 == path.size()) {
    apply(node, name);
    return;
  }
  // Without this check operator[] would create the missing parent, and the answer would gain a
  // member that the variant does not name.
  if (node.contains(name))
    AtMember(node[name], path, at + 1, apply);
}

// The object at the path itself (the answer for an empty path).
template <typename F> void AtNode(TFakeJson& body, const std::vector<std::string>& path, F&& apply) {
  if (path.empty()) {
    apply(body);
    return;
  }
  // AtMember hands over the parent and a name; here the value itself is wanted, so a member that
  // is not there is skipped and not created.
  AtMember(body, path, 0, [&](TFakeJson& parent, const std::string& name) {
    if (parent.contains(name))
      apply(parent[name]);
  });
}

// Keeps the page's own spelling: on a camelCase page "HasNextPage" changes hasNextPage and does
// not add a second member beside it. Keep leaves the value alone, and erasing an absent member
// does nothing.
void SetSlot(TFakeJson& page, const std::string& member, TFakeSlot slot) {
  std::string name = member;
  for (const auto& [key, value] : page.items())
    if (FakeLower(key) == FakeLower(member))
      name = key;
  switch (slot) {
  case TFakeSlot::Keep: break;
  case TFakeSlot::Empty: page[name] = TFakeJson::array(); break;
  case TFakeSlot::True: page[name] = true; break;
  case TFakeSlot::False: page[name] = false; break;
  case TFakeSlot::Null: page[name] = nullptr; break;
  case TFakeSlot::Absent: page.erase(name); break;
  }
}

} // namespace

// Only null and absence count as clearing. An empty list or a value of another type does not, even
// for the same member.
bool TFakeAnswerVariant::Clears(const std::string& member) const {
  if (FakeLower(Member()) != FakeLower(member))
    return false;
  return Kind == TFakeVariantKind::Null || Kind == TFakeVariantKind::Absent;
}

// Edits the body in place. Page variants set two members of the page, and the other kinds replace
// or remove the one value at the path.
void TFakeAnswerVariant::Apply(TFakeJson& body) const {
  switch (Kind) {
  case TFakeVariantKind::WellFormed: return;
  case TFakeVariantKind::Page:
    AtNode(body, Path, [&](TFakeJson& page) {
      // The page may be null or of another type in this particular answer, and then there are no
      // members to set.
      if (!page.is_object())
        return;
      SetSlot(page, "Items", Items);
      SetSlot(page, "HasNextPage", Next);
      // A page that offers another says there are more pages.
      if (Next == TFakeSlot::True)
        for (auto& [key, value] : page.items())
          if (FakeLower(key) == "totalpagesnumber" && value.is_number_integer())
            value = 2;
    });
    return;
  case TFakeVariantKind::OtherType:
  case TFakeVariantKind::Null:
  case TFakeVariantKind::Absent:
  case TFakeVariantKind::EmptyArray: break;
  }
  const TFakeJson value = Kind == TFakeVariantKind::OtherType    ? TFakeJson("x")
                          : Kind == TFakeVariantKind::EmptyArray ? TFakeJson::array()
                                                                 : TFakeJson();
  // With no path the body itself is changed. Another type means a list in place of an object and
  // an object in place of a list, so the answer stays JSON but has the wrong shape.
  if (Path.empty()) {
    if (Kind == TFakeVariantKind::OtherType)
      body = body.is_array() ? TFakeJson::object() : TFakeJson::array();
    else if (Kind == TFakeVariantKind::Null)
      body = nullptr;
    else
      body = value;
    return;
  }
  // Null, an empty list and another type also add the member when the answer lacks it; only Absent
  // takes it away.
  AtMember(body, Path, 0, [&](TFakeJson& parent, const std::string& name) {
    if (Kind == TFakeVariantKind::Absent)
      parent.erase(name);
    else
      parent[name] = value;
  });
}

// Accepts a path with or without the "/api" prefix: "/api/WasteRegister/x" is looked up as
// "/WasteRegister/x", keeping the slash. An unknown route throws, so a misspelt path in a test
// cannot pass as a route without variants.
const TFakeContractRoute& FakeContractRoute(const std::string& method, const std::string& path) {
  const std::string api = path.rfind("/api/", 0) == 0 ? path.substr(4) : path;
  const TFakeContractRoute* route = TFakeBdoContract::Instance().Find(method, api);
  if (!route)
    throw std::runtime_error("the contract has no route " + method + " " + path);
  return *route;
}

TFakeJson FakeWithRequired(const std::string& method, const std::string& path, TFakeJson body) {
  return TFakeBdoContract::Instance().WithRequired(FakeContractRoute(method, path), std::move(body));
}

TFakeHttpAnswer FakeContractAnswer(const std::string& method, const std::string& path, TFakeJson body) {
  const TFakeContractRoute& route = FakeContractRoute(method, path);
  // A route without an answer body gets a truly empty one only for an empty object. If the test
  // gives members, they are sent as JSON all the same.
  if (route.AnswerKind == "empty" && body.is_object() && body.empty())
    return TFakeHttpAnswer::Empty(200);
  return TFakeHttpAnswer::Json(200, FakeWithRequired(method, path, std::move(body)));
}

// Gives the fullest answer for a route: an object or page with its members filled, a list of one
// such item, or an empty object for the remaining kinds.
TFakeJson FakeFullAnswer(const TFakeContractRoute& route, const TFakeJson& seeds) {
  const std::string& kind = route.AnswerKind;
  if (kind == "object" || kind == "page")
    return FullObject(route.AnswerSchema, seeds, route, 0);
  if (kind == "array")
    return TFakeJson::array({FullObject(route.ItemSchema, seeds, route, 0)});
  // A string answer is taken to be a printout, so the sample is the Base64 text of the small PDF.
  if (kind == "string") {
    const std::string pdf = FakePdfBytes();
    const QByteArray base64 = QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size())).toBase64();
    return TFakeJson(base64.toStdString());
  }
  return TFakeJson::object();
}

// The unchanged answer comes first. If a scenario already fails under "well-formed", the scenario
// is at fault and not one of the changes.
std::vector<TFakeAnswerVariant> FakeAnswerVariants(const TFakeContractRoute& route) {
  std::vector<TFakeAnswerVariant> out;
  TFakeAnswerVariant wellFormed;
  wellFormed.Name = "well-formed";
  out.push_back(wellFormed);
  TWalk{route, false, out}.Answer();
  return out;
}

std::vector<TFakeAnswerVariant> FakeMalformedVariants(const TFakeContractRoute& route) {
  std::vector<TFakeAnswerVariant> out;
  // A route that answers with no body has nothing to malform.
  if (route.AnswerKind == "empty")
    return out;
  const bool list = route.AnswerKind == "page" || route.AnswerKind == "array";
  out.push_back(Variant(TFakeVariantKind::Null, {}, "null (off the contract)", true));
  out.push_back(Variant(TFakeVariantKind::OtherType, {}, "of another type (off the contract)", true));
  // This must come before the walk: at this point the list holds only the two changes of the whole
  // body, and the walk sets ListShape for its own entries.
  for (TFakeAnswerVariant& variant : out)
    variant.ListShape = list;
  TWalk{route, true, out}.Answer();
  return out;
}

void FakeVaryAnswers(TFakeBdoServer& server, const std::string& method, const std::string& path,
                     const TFakeAnswerVariant& variant, int count) {
  // The variant is captured by value because the server keeps the function and calls it for later
  // answers, when the caller's variant may be gone.
  server.VaryAnswers(
      method, path,
      [variant](TFakeHttpAnswer& answer) {
        TFakeJson body = TFakeJson::parse(answer.Body, nullptr, false);
        // A body that is not JSON, such as an HTML page, goes out unchanged; parsing is told not
        // to throw.
        if (body.is_discarded())
          return;
        variant.Apply(body);
        answer.Body = body.dump();
        // The mark is only ever added, so an answer a test made odd on purpose stays odd. An
        // allowed variant leaves it unset, and the changed answer is still held to the contract.
        answer.OffContract = answer.OffContract || variant.OffContract;
      },
      count);
}

namespace {

// Works from a sample value where TWalk works from a schema, so it also suits answers the contract
// does not describe. `path` is shared by the whole recursion, and each push needs its pop before
// the next member.
void AddMemberVariants(const TFakeJson& value, std::vector<std::string>& path,
                       std::vector<TFakeAnswerVariant>& out) {
  if (value.is_array()) {
    if (value.empty())
      return;
    path.push_back("[]");
    // Only the first item is looked at, so a member found only in later items gets no variant. The
    // changes themselves still apply to each item, through the "[]" step.
    AddMemberVariants(value.front(), path, out);
    path.pop_back();
    return;
  }
  if (!value.is_object())
    return;
  for (const auto& [name, member] : value.items()) {
    path.push_back(name);
    // A member that is null already would not be changed by this variant, so only its absence is
    // tried.
    if (!member.is_null())
      out.push_back(Variant(TFakeVariantKind::Null, path, "null"));
    out.push_back(Variant(TFakeVariantKind::Absent, path, "left out"));
    AddMemberVariants(member, path, out);
    path.pop_back();
  }
}

} // namespace

// For {"A":{"B":1}} this gives five entries: the sample as it is, A null, A left out, A.B null and
// A.B left out.
std::vector<TFakeAnswerVariant> FakeMemberVariants(const TFakeJson& sample) {
  std::vector<TFakeAnswerVariant> out(1);
  out[0].Name = "as sampled";
  std::vector<std::string> path;
  AddMemberVariants(sample, path, out);
  return out;
}

// Takes the full list, malformed answers included, but does not set the server's update mode,
// which stays as the test left it.
int FakeForEachVariant(TFakeBdoServer& server, const std::string& name, const std::string& method,
                       const std::string& path, const std::function<void(const TFakeAnswerVariant&)>& run) {
  return FakeForEachVariant(
      server, name, method, path,
      FakeVariantsUnder(TFakeUpdateMode::KeepsWhatItLeavesOut, FakeContractRoute(method, path)), run);
}

int FakeForEachVariant(TFakeBdoServer& server, TFakeUpdateMode mode, const std::string& name,
                       const std::string& method, const std::string& path,
                       const std::function<void(const TFakeAnswerVariant&)>& run) {
  // The mode stays set after the run, so a test that goes on with the same server continues under
  // it.
  server.SetUpdateMode(mode);
  return FakeForEachVariant(server, name + " (" + FakeUpdateModeName(mode) + ")", method, path,
                            FakeVariantsUnder(mode, FakeContractRoute(method, path)), run);
}

// The scenarios share one server, so data that `run` changes is still changed for the next
// variant. A fatal assertion inside `run` leaves only that call, and the loop goes on.
int FakeForEachVariant(TFakeBdoServer& server, const std::string& name, const std::string& method,
                       const std::string& path, const std::vector<TFakeAnswerVariant>& variants,
                       const std::function<void(const TFakeAnswerVariant&)>& run) {
  for (const TFakeAnswerVariant& variant : variants) {
    SCOPED_TRACE(name + " " + variant.Name);
    // The order matters: the former variation and the recorded requests go first, so `run` sees
    // one change and only its own requests.
    server.StopVarying();
    server.ClearRequests();
    FakeVaryAnswers(server, method, path, variant);
    run(variant);
  }
  server.StopVarying();
  // The number of variants lets a test check that the list was not empty and the scenario really
  // ran.
  return static_cast<int>(variants.size());
}

const char* FakeUpdateModeName(TFakeUpdateMode mode) {
  return mode == TFakeUpdateMode::ClearsWhatItLeavesOut ? "clears" : "keeps";
}

// Malformed answers are tried only under the keeping mode. Under the clearing mode the allowed
// variants are narrowed further by the other overload.
std::vector<TFakeAnswerVariant> FakeVariantsUnder(TFakeUpdateMode mode, const TFakeContractRoute& route) {
  if (mode == TFakeUpdateMode::ClearsWhatItLeavesOut)
    return FakeVariantsUnder(mode, FakeAnswerVariants(route));
  std::vector<TFakeAnswerVariant> variants = FakeAnswerVariants(route);
  for (TFakeAnswerVariant& variant : FakeMalformedVariants(route))
    variants.push_back(std::move(variant));
  return variants;
}

std::vector<TFakeAnswerVariant> FakeVariantsUnder(TFakeUpdateMode mode,
                                                  std::vector<TFakeAnswerVariant> variants) {
  if (mode == TFakeUpdateMode::ClearsWhatItLeavesOut)
    std::erase_if(variants, [](const TFakeAnswerVariant& variant) {
      // Of the changed answers only those with a null or missing member stay, since these are the
      // ones an update could write back as a loss. Comparing the member with itself leaves just
      // the kind to decide.
      return variant.Kind != TFakeVariantKind::WellFormed && !variant.Clears(variant.Member());
    });
  return variants;
}

// Names the member that a save may clear because the program was never told its value, as a path
// ending that ChangesTo accepts. An empty result means that nothing may be lost.
std::vector<std::string> FakeMayBeLost(TFakeUpdateMode mode, const TFakeAnswerVariant& variant,
                                       const std::vector<std::pair<std::string, std::string>>& others) {
  const std::string member = variant.Member();
  if (mode != TFakeUpdateMode::ClearsWhatItLeavesOut || !variant.Clears(member))
    return {};
  const TFakeBdoContract& contract = TFakeBdoContract::Instance();
  for (const auto& [method, path] : others) {
    const TFakeContractRoute& route = FakeContractRoute(method, path);
    // If another answer the program reads has the member, its value can be known from there and
    // losing it is no longer excused. With WasteMass left out, the result is ".WasteMass", or
    // nothing once one of `others` has wasteMass. Only the direct members of the two schemas are
    // searched, not nested ones.
    for (const std::string& schema : {route.AnswerSchema, route.ItemSchema})
      if (const auto* members = contract.Schema(schema))
        for (const auto& [name, type] : *members)
          if (FakeLower(name) == FakeLower(member))
            return {};
  }
  return {"." + member};
}
