/*
 * Loads the register's contract into a route table and a schema table, then judges requests and
 * answers against them. Check finds a request's route and collects the faults of its query and
 * body through QueryFits and Fits; CheckAnswer walks a successful answer through AnswerFits;
 * FitAnswerToContract and WithRequired rewrite a body through Fit. Types are short texts such as
 * "uuid?" or "object:Name", where a trailing question mark allows null; the walks strip that mark
 * before comparing. After construction the tables are only read, so route pointers handed out stay
 * valid.
 */
#include "uFakeBdoContract.h"

#include <QRegularExpression>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Contract paths are kept without this prefix, so Check takes it off a request's path before the
// lookup.
const std::string ApiPrefix = "/api";

// Strips the mark in place and tells whether it was there: "uuid?" becomes "uuid" and gives true,
// "uuid" stays as it is and gives false. Callers that need only the bare type ignore the result.
bool Nullable(std::string& type) {
  if (!type.empty() && type.back() == '?') {
    type.pop_back();
    return true;
  }
  return false;
}

// A GUID of the framework's JSON form: 36 characters with hyphens; a query
// value is parsed by the model binder, which takes braces too.
bool IsGuid(const std::string& text, bool braces = false) {
  static const QRegularExpression guid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  static const QRegularExpression braced(QStringLiteral(
      "^\\{?[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}?$"));
  return (braces ? braced : guid).match(QString::fromStdString(text)).hasMatch();
}

// An ISO 8601 time. The framework reads a date alone as its midnight, but it
// always writes a time of day.
bool IsIsoDateTime(const std::string& text, bool dateAlone = true) {
  // The whole time part is one optional group, so "2024-05-01" and "2024-05-01T10:30Z" both match;
  // a fraction needs seconds before it.
  static const QRegularExpression iso(QStringLiteral(
      "^\\d{4}-\\d{2}-\\d{2}(T\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,7})?)?(Z|[+-]\\d{2}:\\d{2})?)?$"));
  // The same pattern with the time part required. AnswerFits asks for this one, so a date alone
  // counts as a fault in an answer but not in a request.
  static const QRegularExpression written(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,7})?)?(Z|[+-]\\d{2}:\\d{2})?$"));
  return (dateAlone ? iso : written).match(QString::fromStdString(text)).hasMatch();
}

bool IsInteger(const std::string& text) {
  static const QRegularExpression integer(QStringLiteral("^-?\\d+$"));
  return integer.match(QString::fromStdString(text)).hasMatch();
}

// Compares prefixes because the schema name follows the colon. Fits lets null pass for these types
// even without a question mark.
bool IsReference(const std::string& type) {
  return type.rfind("object:", 0) == 0 || type.rfind("array:", 0) == 0;
}

// The .NET type named in the framework's message.
std::string DotNetName(const std::string& type) {
  // Expects the type without its question mark: "uuid?" would match no case here and end as
  // System.String.
  if (type == "uuid")
    return "System.Guid";
  // A prefix test, because an int32 type may carry more text, such as the enum mark QueryFits
  // looks for.
  if (type.rfind("int32", 0) == 0)
    return "System.Int32";
  if (type == "int64")
    return "System.Int64";
  if (type == "double")
    return "System.Double";
  if (type == "boolean")
    return "System.Boolean";
  if (type == "date-time")
    return "System.DateTime";
  if (type.rfind("array:", 0) == 0)
    return "System.Collections.Generic.List";
  if (type.rfind("object:", 0) == 0)
    return type.substr(7);
  return "System.String";
}

} // namespace

// The local static is built on the first call, which reads the file. If the constructor throws,
// the object stays unbuilt and the next call tries again.
const TFakeBdoContract& TFakeBdoContract::Instance() {
  static const TFakeBdoContract contract;
  return contract;
}

TFakeBdoContract::TFakeBdoContract() {
  // The macro must expand to a string literal: the error text below joins it to its message by
  // placing the two side by side.
  std::ifstream file(WASTRIX_REGISTER_CONTRACT);
  if (!file)
    throw std::runtime_error("the register contract copy cannot be read: " WASTRIX_REGISTER_CONTRACT);
  std::stringstream text;
  text << file.rdbuf();
  const TFakeJson contract = TFakeJson::parse(text.str());
  for (const TFakeJson& endpoint : contract["endpoints"]) {
    TFakeContractRoute route;
    route.Method = endpoint.value("method", "");
    route.Path = endpoint.value("path", "");
    for (const TFakeJson& name : endpoint["query"])
      route.Query.push_back(name.get<std::string>());
    // Indexing a const JSON object needs the key to exist, so optional members are tested with
    // contains first, while "endpoints", "query" and "schemas" must be in the file.
    if (endpoint.contains("query_types") && endpoint["query_types"].is_object())
      for (const auto& [name, type] : endpoint["query_types"].items())
        route.QueryTypes[name] = type.get<std::string>();
    if (endpoint.contains("request_schema") && endpoint["request_schema"].is_string())
      route.RequestSchema = endpoint["request_schema"].get<std::string>();
    route.SuccessStatus = endpoint.value("success_status", 200);
    if (endpoint.contains("response") && endpoint["response"].is_object()) {
      const TFakeJson& response = endpoint["response"];
      // For a page, AnswerSchema is the schema of the page object and ItemSchema that of its
      // generic items, which the walks put in place of "T". For an array both hold the element's
      // schema, and the "array:" prefix is added where the answer is walked.
      route.AnswerKind = response.value("kind", "");
      route.ItemSchema = response.value("item_schema", "");
      route.AnswerSchema = route.AnswerKind == "page"    ? response.value("page_schema", "")
                           : route.AnswerKind == "array" ? route.ItemSchema
                                                         : response.value("schema", "");
    }
    FRoutes.push_back(std::move(route));
  }
  for (const auto& [name, members] : contract["schemas"].items()) {
    if (!members.is_object())
      continue;
    // Creates the entry even when no member follows, so a schema without members is found as an
    // empty list and not as null. The difference matters: against an empty list AnswerFits reports
    // each member of an answer, against null it reports none.
    auto& fields = FSchemas[name];
    for (const auto& [member, type] : members.items())
      if (type.is_string())
        fields.emplace_back(member, type.get<std::string>());
  }
}

// The method must match exactly, the whole path ignoring case, and the first match wins. Null
// means the register does not serve the request.
const TFakeContractRoute* TFakeBdoContract::Find(const std::string& method,
                                                 const std::string& apiPath) const {
  for (const TFakeContractRoute& route : FRoutes)
    if (route.Method == method && FakeLower(route.Path) == FakeLower(apiPath))
      return &route;
  return nullptr;
}

// Null means the contract has no schema of this name; Fits, AnswerFits and Fit then leave the
// object's members alone.
const std::vector<std::pair<std::string, std::string>>*
TFakeBdoContract::Schema(const std::string& name) const {
  const auto it = FSchemas.find(name);
  return it == FSchemas.end() ? nullptr : &it->second;
}

// Query values arrive as text, so a type is judged by spelling: "12" fits int64 and "TRUE" fits
// boolean. The question mark has no further say, so an empty value still fails the types tested
// here. Types not tested, such as string or double, take any text.
bool TFakeBdoContract::QueryFits(const std::string& value, const std::string& declared) {
  std::string type = declared;
  Nullable(type);
  if (type == "uuid")
    return IsGuid(value, true);
  if (type == "int64")
    return IsInteger(value);
  if (type.rfind("int32", 0) == 0) {
    if (!IsInteger(value))
      return false;
    // An int32 type whose text also holds "enum" takes just these three values, so "3" is refused
    // although it is an integer.
    if (type.find("enum") != std::string::npos)
      return value == "0" || value == "1" || value == "2";
    return true;
  }
  if (type == "boolean")
    return FakeLower(value) == "true" || FakeLower(value) == "false";
  if (type == "date-time")
    return IsIsoDateTime(value);
  return true;
}

// Walks a request value and appends one error per misfit, with `where` as the path so far. It is
// looser than AnswerFits: unknown members and members left out pass. For example, {"Id": 5}
// against a uuid member Id adds "$.Id: The JSON value could not be converted to System.Guid. Path:
// $.Id." and gives false.
bool TFakeBdoContract::Fits(const TFakeJson& value, const std::string& declared, const std::string& where,
                            std::vector<std::string>& errors) const {
  std::string type = declared;
  const bool nullable = Nullable(type);
  // Returns false so that each check below can record the error and give its result in one
  // expression.
  const auto fail = [&] {
    errors.push_back(where + ": The JSON value could not be converted to " + DotNetName(type) +
                     ". Path: " + where + ".");
    return false;
  };
  // Null is settled before the type tests, which would all refuse it. Strings, objects and arrays
  // take null whatever their mark; an "int32" without the mark does not.
  if (value.is_null())
    return nullable || type == "string" || IsReference(type) ? true : fail();
  if (type == "string")
    return value.is_string() ? true : fail();
  if (type == "uuid")
    return value.is_string() && IsGuid(value.get<std::string>()) ? true : fail();
  if (type == "date-time")
    return value.is_string() && IsIsoDateTime(value.get<std::string>()) ? true : fail();
  if (type == "boolean")
    return value.is_boolean() ? true : fail();
  // Takes whole numbers too, so 5 fits a double, while 5.0 does not fit the integer types below.
  if (type == "double")
    return value.is_number() ? true : fail();
  if (type == "int64" || type.rfind("int32", 0) == 0)
    return value.is_number_integer() ? true : fail();
  if (type.rfind("object:", 0) == 0) {
    if (!value.is_object())
      return fail();
    const auto* members = Schema(type.substr(7));
    if (!members)
      return true;
    // The recursive call stands before "&& fits", so the remaining members are still visited after
    // a failure and one answer can name all errors. The path takes the schema's spelling: a wrong
    // "id" is reported under "$.Id" when the schema says Id.
    bool fits = true;
    for (const auto& [name, member] : value.items())
      for (const auto& [field, fieldType] : *members)
        if (FakeLower(field) == FakeLower(name))
          fits = Fits(member, fieldType, where + "." + field, errors) && fits;
    return fits;
  }
  // Only the array itself is tested; its elements are not looked at.
  if (type.rfind("array:", 0) == 0)
    return value.is_array() ? true : fail();
  return true;
}

// A request without a route returns early with Route null and both lists empty, so empty lists
// alone do not mean that the request passes; Passes() tests all three.
TFakeContractCheck TFakeBdoContract::Check(const TFakeHttpRequest& request) const {
  TFakeContractCheck check;
  std::string path = request.Path;
  if (path.rfind(ApiPrefix, 0) == 0)
    path = path.substr(ApiPrefix.size());
  check.Route = Find(request.Method, path);
  if (!check.Route)
    return check;
  for (const auto& [name, value] : request.Params) {
    const auto known = std::find_if(check.Route->Query.begin(), check.Route->Query.end(),
                                    [&](const std::string& q) { return FakeLower(q) == FakeLower(name); });
    if (known == check.Route->Query.end()) {
      check.UnknownQuery.push_back(name);
      continue;
    }
    // QueryTypes is keyed by the contract's spelling, hence the lookup by *known and not by the
    // name as sent. A name without a declared type takes any value.
    const auto typed = check.Route->QueryTypes.find(*known);
    if (typed != check.Route->QueryTypes.end() && !QueryFits(value, typed->second))
      check.TypeErrors.push_back(*known + ": The value '" + value + "' is not valid.");
  }
  // An empty body is not parsed and adds no error, even where the route names a request schema.
  if (!check.Route->RequestSchema.empty() && !request.Body.empty()) {
    // The last argument turns exceptions off, so malformed text gives a discarded value that
    // becomes a type error below.
    const TFakeJson body = TFakeJson::parse(request.Body, nullptr, false);
    if (body.is_discarded())
      check.TypeErrors.push_back("$: The request body is not valid JSON.");
    else
      Fits(body, "object:" + check.Route->RequestSchema, "$", check.TypeErrors);
  }
  return check;
}

namespace {

// A member name of an answer matches the schema's own spelling, ignoring
// case: the register answers some lists in camelCase, but a name of another
// spelling (company_id for CompanyId) is another member.
bool SameMember(const std::string& schemaName, const std::string& name) {
  return FakeLower(schemaName) == FakeLower(name);
}

// A neutral value of a type, for a member the schema requires and the fake's
// records do not keep.
TFakeJson NeutralValue(const std::string& declared) {
  std::string type = declared;
  Nullable(type);
  if (type.rfind("array:", 0) == 0)
    return TFakeJson::array();
  // Starts empty; Fit then fills in the members that the object's own schema requires.
  if (type.rfind("object:", 0) == 0)
    return TFakeJson::object();
  if (type == "boolean")
    return false;
  if (type == "double" || type == "int64" || type.rfind("int32", 0) == 0)
    return 0;
  if (type == "uuid")
    return "00000000-0000-0000-0000-000000000000";
  // Carries a time of day because AnswerFits refuses a date alone.
  if (type == "date-time")
    return "0001-01-01T00:00:00";
  return "";
}

} // namespace

// The strict walk for answers: unlike Fits it reports unknown members, required members left out
// and null without a question mark, for strings and references too. It goes on after a fault in
// one member, so the list covers the whole body. The route is passed along only to resolve "T".
void TFakeBdoContract::AnswerFits(const TFakeJson& value, const std::string& declared,
                                  const std::string& where, const TFakeContractRoute& route,
                                  std::vector<std::string>& faults) const {
  std::string type = declared;
  const bool nullable = Nullable(type);
  const auto fault = [&](const std::string& what) {
    faults.push_back(where + ": " + what + " (" + declared + ")");
  };
  if (value.is_null()) {
    if (!nullable)
      fault("null where the schema names no null");
    return;
  }
  if (type.rfind("array:", 0) == 0) {
    if (!value.is_array())
      return fault("not an array");
    // Drops "array:". The element's question mark goes too, because the type is built anew with
    // "object:" below.
    std::string item = type.substr(6);
    Nullable(item);
    if (item == "T")
      item = route.ItemSchema;
    // The path marks elements with "[]" and no index, so the same fault in two elements appears
    // twice with the same text.
    for (const TFakeJson& element : value)
      AnswerFits(element, "object:" + item, where + "[]", route, faults);
    return;
  }
  if (type.rfind("object:", 0) == 0) {
    if (!value.is_object())
      return fault("not an object");
    const auto* members = Schema(type.substr(7));
    if (!members)
      return;
    for (const auto& [name, member] : value.items()) {
      const std::string at = where + "." + name;
      const auto field = std::find_if(members->begin(), members->end(),
                                      [&](const auto& f) { return SameMember(f.first, name); });
      if (field != members->end())
        AnswerFits(member, field->second, at, route, faults);
      else
        faults.push_back(at + ": a member " + type.substr(7) + " does not have");
    }
    // What the schema does not mark nullable is always there.
    for (const auto& [field, fieldType] : *members) {
      // Only members without the question mark must be present; a nullable one may be left out.
      if (!fieldType.empty() && fieldType.back() == '?')
        continue;
      const bool present = std::any_of(value.items().begin(), value.items().end(),
                                       [&](const auto& member) { return SameMember(field, member.key()); });
      if (!present)
        faults.push_back(where + "." + field + ": left out where the schema names no null (" + fieldType +
                         ")");
    }
    return;
  }
  // Stays true for a type not named below, so an unfamiliar scalar type is not reported.
  bool fits = true;
  if (type == "string")
    fits = value.is_string();
  else if (type == "uuid")
    fits = value.is_string() && IsGuid(value.get<std::string>());
  else if (type == "date-time")
    fits = value.is_string() && IsIsoDateTime(value.get<std::string>(), false);
  else if (type == "boolean")
    fits = value.is_boolean();
  else if (type == "double")
    fits = value.is_number();
  else if (type == "int64" || type.rfind("int32", 0) == 0)
    fits = value.is_number_integer();
  if (!fits)
    fault("a value of another type: " + value.dump());
}

// Gives a route only for an answer that can be compared with the contract: a served route, no
// stall and a status from 200 to 299. The pointer outlives the local check because it points into
// FRoutes.
const TFakeContractRoute* TFakeBdoContract::AnsweredRoute(const TFakeHttpRequest& request,
                                                          const TFakeHttpAnswer& answer) const {
  const TFakeContractCheck check = Check(request);
  if (!check.Route || answer.Stall || answer.Status < 200 || answer.Status > 299)
    return nullptr;
  return check.Route;
}

// No faults means that the answer fits or that it was not compared at all, as with an error status
// or an unserved route.
std::vector<std::string> TFakeBdoContract::CheckAnswer(const TFakeHttpRequest& request,
                                                       const TFakeHttpAnswer& answer) const {
  std::vector<std::string> faults;
  const TFakeContractRoute* route = AnsweredRoute(request, answer);
  if (!route)
    return faults;
  if (answer.Body.empty()) {
    if (route->AnswerKind != "empty")
      faults.push_back("$: no body where the contract answers " +
                       (route->AnswerKind.empty() ? std::string("a value") : route->AnswerKind));
    return faults;
  }
  const TFakeJson body = TFakeJson::parse(answer.Body, nullptr, false);
  if (body.is_discarded()) {
    faults.push_back("$: not JSON");
    return faults;
  }
  // Both no body and an empty object {} count as an empty answer.
  if (route->AnswerKind == "empty") {
    if (!body.is_object() || !body.empty())
      faults.push_back("$: " + body.dump() + " where the contract answers no members");
    return faults;
  }
  // A printout is a JSON string (Base64 of the document).
  if (route->AnswerKind == "string") {
    if (!body.is_string())
      faults.push_back("$: not a JSON string (the contract answers a string)");
    return faults;
  }
  // A page is walked as an object. For an array AnswerSchema names the element, so the prefix
  // turns it into the array's type.
  AnswerFits(body, (route->AnswerKind == "array" ? "array:" : "object:") + route->AnswerSchema, "$", *route,
             faults);
  return faults;
}

// Rewrites the value in place along the same walk as AnswerFits. Values of the wrong type are left
// as they are, so a later CheckAnswer can still report them.
void TFakeBdoContract::Fit(TFakeJson& value, const std::string& declared, const TFakeContractRoute& route,
                           bool cut) const {
  std::string type = declared;
  Nullable(type);
  if (type.rfind("array:", 0) == 0) {
    if (!value.is_array())
      return;
    std::string item = type.substr(6);
    Nullable(item);
    if (item == "T")
      item = route.ItemSchema;
    for (TFakeJson& element : value)
      Fit(element, "object:" + item, route, cut);
    return;
  }
  if (type.rfind("object:", 0) != 0 || !value.is_object())
    return;
  const auto* members = Schema(type.substr(7));
  if (!members)
    return;
  // Members are moved into a new object under the spelling they had; with `cut` those the schema
  // lacks stay behind and are lost.
  TFakeJson kept = TFakeJson::object();
  for (auto& [name, member] : value.items()) {
    const auto field = std::find_if(members->begin(), members->end(),
                                    [&](const auto& f) { return SameMember(f.first, name); });
    if (field == members->end()) {
      if (!cut)
        kept[name] = std::move(member);
      continue;
    }
    Fit(member, field->second, route, cut);
    kept[name] = std::move(member);
  }
  // Looks in `kept` and not in `value`, whose members have been moved out by now.
  for (const auto& [field, fieldType] : *members) {
    if (!fieldType.empty() && fieldType.back() == '?')
      continue;
    const bool present = std::any_of(kept.items().begin(), kept.items().end(),
                                     [&](const auto& member) { return SameMember(field, member.key()); });
    if (present)
      continue;
    // A required object starts empty and is fitted in turn, which adds its own required members.
    // This ends only if the contract's required objects do not contain one another in a circle;
    // arrays stay empty and go no deeper.
    TFakeJson neutral = NeutralValue(fieldType);
    Fit(neutral, fieldType, route, cut);
    kept[field] = std::move(neutral);
  }
  value = std::move(kept);
}

// Changes only successful answers of kind object, page or array; other answers keep their body and
// content type.
void TFakeBdoContract::FitAnswerToContract(const TFakeHttpRequest& request, TFakeHttpAnswer& answer) const {
  const TFakeContractRoute* route = AnsweredRoute(request, answer);
  if (!route || route->AnswerKind == "empty" || route->AnswerKind == "string")
    return;
  const bool array = route->AnswerKind == "array";
  // A step of a card's life cycle that the fake answers without a body gets
  // the route's answer all the same.
  TFakeJson body = answer.Body.empty() ? (array ? TFakeJson::array() : TFakeJson::object())
                                       : TFakeJson::parse(answer.Body, nullptr, false);
  // Text that is not JSON is left alone, and CheckAnswer reports it as such.
  if (body.is_discarded())
    return;
  Fit(body, (array ? "array:" : "object:") + route->AnswerSchema, *route);
  answer.Body = body.dump();
  if (answer.ContentType.empty())
    answer.ContentType = "application/json; charset=utf-8";
}

// Takes the body by value, so the caller's copy is untouched. Passing false for `cut` keeps
// members the schema lacks; for the other answer kinds the body comes back unchanged.
TFakeJson TFakeBdoContract::WithRequired(const TFakeContractRoute& route, TFakeJson body) const {
  if (route.AnswerKind == "object" || route.AnswerKind == "page")
    Fit(body, "object:" + route.AnswerSchema, route, false);
  else if (route.AnswerKind == "array")
    Fit(body, "array:" + route.AnswerSchema, route, false);
  return body;
}

TFakeHttpAnswer FakeValidationProblem(const std::vector<std::string>& errors) {
  TFakeJson members = TFakeJson::object();
  for (const std::string& error : errors) {
    // The first ": " parts the member from its text: "$.Id: wrong" goes under "$.Id" as "wrong".
    // Without that separator the whole error serves as both name and text.
    const auto colon = error.find(": ");
    const std::string name = error.substr(0, colon);
    // A new name starts as null, which push_back turns into an array, so several errors of one
    // member are gathered under one name.
    members[name].push_back(colon == std::string::npos ? error : error.substr(colon + 2));
  }
  return TFakeHttpAnswer::Problem(400, "One or more validation errors occurred.", members);
}
