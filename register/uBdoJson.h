#pragma once
// The JSON of the register: request bodies written by our own compact writer
// (pure ASCII, members in the order they are added, masses with exactly four
// decimals in the C form), answers read as ordered JSON values with member
// names matched ignoring ASCII case and a JSON null counted as absent, the
// register's own message in an error answer, and the ISO 8601 times of both.

#include "uBdo.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

// An answer value; member order is kept.
using TBdoJson = nlohmann::ordered_json;

// ---------------------------------------------------------------------------
// Writing

class TBdoJsonArray;

// A JSON object under construction, kept as its text. Every character below
// U+0020 or above U+007F is written as a \u escape, so the text is ASCII.
class TBdoJsonObject {
public:
  void AddNull(std::string_view name);
  void AddString(std::string_view name, QStringView text);
  void AddBool(std::string_view name, bool value);
  void AddInt(std::string_view name, long long value);
  // Shortest C form that reads back exactly.
  void AddNumber(std::string_view name, double value);
  // Exactly `decimals` places in the C form.
  void AddNumber(std::string_view name, double value, int decimals);
  void AddObject(std::string_view name, const TBdoJsonObject& value);
  void AddArray(std::string_view name, const TBdoJsonArray& value);

  bool IsEmpty() const { return FMembers.empty(); }
  // The compact text, "{...}".
  std::string Text() const;

private:
  void Name(std::string_view name);
  std::string FMembers;
};

class TBdoJsonArray {
public:
  void AddString(QStringView text);
  void AddInt(long long value);
  void AddObject(const TBdoJsonObject& value);

  bool IsEmpty() const { return FItems.empty(); }
  std::string Text() const;

private:
  void Separate();
  std::string FItems;
};

// Appends `text` as a JSON string (quotes included) with the escapes above.
void AppendJsonString(std::string& out, QStringView text);

// The writers of request bodies: each adds one member.
// The text as a string; null when it is empty (no trimming here).
void JsonAddText(TBdoJsonObject& object, std::string_view name, const QString& text);
// NormalizeBdoId of the id as a string; null when that is empty.
void JsonAddId(TBdoJsonObject& object, std::string_view name, const QString& id);
void JsonAddBool(TBdoJsonObject& object, std::string_view name, bool value);
// RoundBdoMass of the mass with exactly four decimals.
void JsonAddMass(TBdoJsonObject& object, std::string_view name, double mass);
// A mass not known is left out, never sent as 0.
void JsonAddMass(TBdoJsonObject& object, std::string_view name, const std::optional<double>& mass);
// FormatIsoDateTime of the time; null for a null time.
void JsonAddDateTime(TBdoJsonObject& object, std::string_view name, const QDateTime& local);
void JsonAddInt(TBdoJsonObject& object, std::string_view name, long long value, bool nullIfZero);
// "IsRoadTransport" .. "IsOtherTransport", then "OtherTransportDescription"
// (the description with btkOther, null otherwise).
void JsonAddTransportKinds(TBdoJsonObject& object, TBdoTransportKinds kinds, const QString& description);

// {"Page": {"Index": page, "Size": 50}, "Order": {"IsAscending": false}};
// with camelCase the same members in camelCase (the reporting API).
TBdoJsonObject JsonPagination(int page, bool camelCase = false);
// The same sorted by the register's default column, "OrderColumn": "Default",
// as card searches send it (a page below 0 is page 1).
TBdoJsonObject PaginationJson(int page);
// The body of a list page: the members of `head`, then "PaginationParameters"
// (PaginationJson when byDefaultColumn, else JsonPagination).
QString JsonPagedBody(TBdoJsonObject head, int page, bool byDefaultColumn);
inline constexpr int BdoPageSize = 50;
// The most pages a register list is read to.
inline constexpr int BdoMaxPages = 200;

// The compact text of a request body.
QString JsonText(const TBdoJsonObject& object);

// The top-level members of a compact object text our writer made: each name
// (written without escapes) with the text of its value.
QList<std::pair<QString, QString>> JsonBodyMembers(const QString& body);
// The body without the members that still have their text in `unread`.
QString JsonWithoutUnread(const QString& body, const TBdoUnread& unread);

// ---------------------------------------------------------------------------
// Reading

// The deepest nesting of arrays and objects an answer may have; no register
// answer comes near it.
inline constexpr int MaxJsonDepth = 256;

// Parses any JSON value; false when the text is not JSON (an empty text
// included) or nests deeper than MaxJsonDepth.
bool ParseJson(const QByteArray& utf8, TBdoJson& value);

// The first member whose name equals `name` ignoring ASCII case; nullptr when
// there is none, when its value is null, or when `object` is not an object.
const TBdoJson* JsonFind(const TBdoJson& object, std::string_view name);
const TBdoJson* JsonFind(const TBdoJson* object, std::string_view name);

// A string's content, the JSON text of a number or Boolean; empty otherwise.
QString JsonValueStr(const TBdoJson* value);

QString JsonStr(const TBdoJson& object, std::string_view name);
// A number's integer value, or the text read as a decimal integer; 0 otherwise.
int JsonInt(const TBdoJson& object, std::string_view name);
// A number's value, or the text read as a C-form number; 0 otherwise.
double JsonFloat(const TBdoJson& object, std::string_view name);
// A number's value through RoundBdoMass; none when the member is absent, null
// or no number, so that a mass the register did not send is never 0.
std::optional<double> JsonMass(const TBdoJson& object, std::string_view name);
// A number member (or a number in a text) as it is; none when null, left out
// or no number.
std::optional<double> JsonOptionalFloat(const TBdoJson& object, std::string_view name);
// True only for a JSON true.
bool JsonBool(const TBdoJson& object, std::string_view name);
QDateTime JsonDateTime(const TBdoJson& object, std::string_view name);
// The member when it is an object, respectively an array; nullptr otherwise.
const TBdoJson* JsonObjectValue(const TBdoJson& object, std::string_view name);
const TBdoJson* JsonArrayValue(const TBdoJson& object, std::string_view name);

// The register's own message in an error answer (a body that is not JSON
// whole), as a text from outside is shown (OutsideText).
QString ErrorMessageFromBody(const QString& body);
// The texts of an error value: strings, arrays of them, objects with a message.
QString JsonErrorText(const TBdoJson& value);

// ---------------------------------------------------------------------------
// Times

// Local time with milliseconds and the local offset, "Z" when it is 0:
// 2024-03-05T14:30:00.000+01:00. Empty for a null time.
QString FormatIsoDateTime(const QDateTime& local);
// Local time of an ISO 8601 text (a date alone, a time without a zone taken as
// local); a null time when the text is not one.
QDateTime ParseIsoDateTime(const QString& text);
