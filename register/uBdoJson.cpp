/*
 * Writes request bodies as JSON text and reads the register's JSON answers. Writing appends
 * finished members to one string, and a nested object or array is copied in as text, so it must be
 * complete before it is added. Reading starts with ParseJson, which checks the nesting before the
 * parser runs; the typed readers then find members through JsonFind and give an empty, zero or
 * absent value instead of raising. Error bodies are boiled down to one message, and times are
 * converted between ISO text and local time.
 */
#include "uBdoJson.h"

#include "uAppFormat.h"
#include "uAppText.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// Takes one code unit at a time. A character beyond U+FFFF arrives as two surrogates and leaves as
// two escapes, which is how JSON spells it.
template <typename Unit> void AppendEscaped(std::string& out, Unit unit) {
  const auto c = static_cast<unsigned>(unit);
  if (c < 0x20 || c > 0x7F) {
    out += "\\u";
    out += HexDigits[(c >> 12) & 0xF];
    out += HexDigits[(c >> 8) & 0xF];
    out += HexDigits[(c >> 4) & 0xF];
    out += HexDigits[c & 0xF];
  } else if (c == '"') {
    out += "\\\"";
  } else if (c == '\\') {
    out += "\\\\";
  } else {
    out += static_cast<char>(c);
  }
}

// Member names are UTF-8; almost always plain ASCII.
void AppendName(std::string& out, std::string_view name) {
  // Bytes can be escaped one by one only while each is a whole character. A non-ASCII name is
  // decoded first, since its UTF-8 bytes would otherwise come out as several wrong characters.
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    out += '"';
    for (char c : name)
      AppendEscaped(out, static_cast<unsigned char>(c));
    out += '"';
  } else {
    AppendJsonString(out, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  out += ':';
}

std::string Latin1(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Folds only A to Z, whatever the locale; all other bytes must match exactly.
bool SameAsciiName(const std::string& key, std::string_view name) {
  if (key.size() != name.size())
    return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char a = key[i], b = name[i];
    if (a >= 'A' && a <= 'Z')
      a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
      b = static_cast<char>(b - 'A' + 'a');
    if (a != b)
      return false;
  }
  return true;
}

QString FromStd(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The first non-empty trimmed text of the named members, in the order given.
QString FirstText(const TBdoJson& object, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    const QString text = TrimText(JsonStr(object, name));
    if (!text.isEmpty())
      return text;
  }
  return {};
}

// Error bodies are outside input: a pathologically nested one must not
// exhaust the stack.
constexpr int MaxErrorDepth = 64;

// A string gives itself, an array joins its items, and an object gives its first message member or
// else joins what its members hold. {"Name":["Required"],"Year":["Too low"]} gives "Required Too
// low". Numbers, booleans and nulls add nothing.
QString ErrorText(const TBdoJson& value, int depth) {
  if (depth > MaxErrorDepth)
    return {};
  if (value.is_string())
    return TrimText(FromStd(value.get_ref<const std::string&>()));
  QStringList parts;
  if (value.is_array()) {
    for (const TBdoJson& item : value) {
      const QString text = ErrorText(item, depth + 1);
      if (!text.isEmpty())
        parts << text;
    }
  } else if (value.is_object()) {
    const QString text = FirstText(value, {"ErrorMessage", "Message", "Description", "detail", "title"});
    if (!text.isEmpty())
      return text;
    for (const auto& member : value.get_ref<const TBdoJson::object_t&>()) {
      const QString part = ErrorText(member.second, depth + 1);
      if (!part.isEmpty())
        parts << part;
    }
  }
  return parts.join(QLatin1Char(' '));
}

// A run of ASCII digits read as a number; false when it is empty or holds
// anything else.
bool ReadDigits(QStringView text, int& value) {
  // On failure `value` keeps what it had. The callers pass at most four digits, which fit an int;
  // longer runs would need a range check.
  if (text.isEmpty())
    return false;
  int v = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
    v = v * 10 + (c.unicode() - '0');
  }
  value = v;
  return true;
}

void AppendDigits(std::string& out, int value, int width) {
  // Digits are filled from the right and padded with zeros: 7 in width 2 gives "07". The width may
  // not exceed the buffer, the value may not be negative, and digits beyond the width are lost.
  char buf[16];
  for (int i = width - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(buf, static_cast<std::size_t>(width));
}

} // namespace

// ---------------------------------------------------------------------------
// Writing

void AppendJsonString(std::string& out, QStringView text) {
  out += '"';
  for (QChar c : text)
    AppendEscaped(out, c.unicode());
  out += '"';
}

void TBdoJsonObject::Name(std::string_view name) {
  // FMembers holds the members without braces, so it is empty exactly before the first one, the
  // only one that takes no comma.
  if (!FMembers.empty())
    FMembers += ',';
  AppendName(FMembers, name);
}

void TBdoJsonObject::AddNull(std::string_view name) {
  Name(name);
  FMembers += "null";
}

void TBdoJsonObject::AddString(std::string_view name, QStringView text) {
  Name(name);
  AppendJsonString(FMembers, text);
}

void TBdoJsonObject::AddBool(std::string_view name, bool value) {
  Name(name);
  FMembers += value ? "true" : "false";
}

void TBdoJsonObject::AddInt(std::string_view name, long long value) {
  Name(name);
  FMembers += Latin1(MachineNumber(value));
}

void TBdoJsonObject::AddNumber(std::string_view name, double value) {
  Name(name);
  FMembers += Latin1(MachineNumber(value));
}

void TBdoJsonObject::AddNumber(std::string_view name, double value, int decimals) {
  Name(name);
  FMembers += Latin1(MachineNumber(value, decimals));
}

void TBdoJsonObject::AddObject(std::string_view name, const TBdoJsonObject& value) {
  Name(name);
  // A copy of the text as it stands now; later additions to `value` do not appear here.
  FMembers += value.Text();
}

void TBdoJsonObject::AddArray(std::string_view name, const TBdoJsonArray& value) {
  Name(name);
  FMembers += value.Text();
}

// The braces are added only to the returned text, so the object can still grow afterwards.
std::string TBdoJsonObject::Text() const { return '{' + FMembers + '}'; }

void TBdoJsonArray::Separate() {
  // Even an empty string item is written as two quotes, so FItems is never empty after the first
  // item.
  if (!FItems.empty())
    FItems += ',';
}

void TBdoJsonArray::AddString(QStringView text) {
  Separate();
  AppendJsonString(FItems, text);
}

void TBdoJsonArray::AddInt(long long value) {
  Separate();
  FItems += Latin1(MachineNumber(value));
}

void TBdoJsonArray::AddObject(const TBdoJsonObject& value) {
  Separate();
  FItems += value.Text();
}

std::string TBdoJsonArray::Text() const { return '[' + FItems + ']'; }

void JsonAddText(TBdoJsonObject& object, std::string_view name, const QString& text) {
  // Empty text becomes null; ids and times rely on this too, as both are written through this
  // function.
  if (text.isEmpty())
    object.AddNull(name);
  else
    object.AddString(name, text);
}

void JsonAddId(TBdoJsonObject& object, std::string_view name, const QString& id) {
  JsonAddText(object, name, NormalizeBdoId(id));
}

void JsonAddBool(TBdoJsonObject& object, std::string_view name, bool value) { object.AddBool(name, value); }

void JsonAddMass(TBdoJsonObject& object, std::string_view name, double mass) {
  // JsonMass rounds with the same function when reading, so masses follow one rule in both
  // directions.
  object.AddNumber(name, RoundBdoMass(mass), 4);
}

void JsonAddMass(TBdoJsonObject& object, std::string_view name, const std::optional<double>& mass) {
  // An empty mass leaves the member out, where an empty text would write null.
  if (mass)
    JsonAddMass(object, name, *mass);
}

void JsonAddDateTime(TBdoJsonObject& object, std::string_view name, const QDateTime& local) {
  // An invalid time formats as empty text and is therefore sent as null.
  JsonAddText(object, name, FormatIsoDateTime(local));
}

void JsonAddInt(TBdoJsonObject& object, std::string_view name, long long value, bool nullIfZero) {
  if (value == 0 && nullIfZero)
    object.AddNull(name);
  else
    object.AddInt(name, value);
}

void JsonAddTransportKinds(TBdoJsonObject& object, TBdoTransportKinds kinds, const QString& description) {
  // The register keeps no means of transport: with none ticked nothing is said of them.
  if (kinds.IsEmpty())
    return;
  object.AddBool("IsRoadTransport", kinds.Contains(btkRoad));
  object.AddBool("IsRailTransport", kinds.Contains(btkRail));
  object.AddBool("IsWaterTransport", kinds.Contains(btkWater));
  object.AddBool("IsAirTransport", kinds.Contains(btkAir));
  object.AddBool("IsOtherTransport", kinds.Contains(btkOther));
  // A description typed before "other" was unticked is not sent.
  if (kinds.Contains(btkOther))
    JsonAddText(object, "OtherTransportDescription", description);
  else
    object.AddNull("OtherTransportDescription");
}

namespace {

TBdoJsonObject Pagination(int page, bool camelCase, bool byDefaultColumn) {
  TBdoJsonObject pageObject;
  pageObject.AddInt(camelCase ? "index" : "Index", page);
  pageObject.AddInt(camelCase ? "size" : "Size", BdoPageSize);
  TBdoJsonObject order;
  // Pages come in descending order in both spellings.
  order.AddBool(camelCase ? "isAscending" : "IsAscending", false);
  // The member has only the capitalised spelling; PaginationJson, the one caller that asks for it,
  // never uses camel case.
  if (byDefaultColumn)
    order.AddString("OrderColumn", u"Default");
  TBdoJsonObject out;
  out.AddObject(camelCase ? "page" : "Page", pageObject);
  out.AddObject(camelCase ? "order" : "Order", order);
  return out;
}

} // namespace

TBdoJsonObject JsonPagination(int page, bool camelCase) { return Pagination(page, camelCase, false); }

TBdoJsonObject PaginationJson(int page) { return Pagination(page < 0 ? 1 : page, false, true); }

QString JsonPagedBody(TBdoJsonObject head, int page, bool byDefaultColumn) {
  // `head` is a copy, so a caller can pass the same one for page after page without the paging
  // piling up in it.
  head.AddObject("PaginationParameters", byDefaultColumn ? PaginationJson(page) : JsonPagination(page));
  return JsonText(head);
}

QString JsonText(const TBdoJsonObject& object) {
  const std::string text = object.Text();
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Splits a body by scanning its text and returns the values as raw JSON, strings with their
// quotes. It relies on the compact form TBdoJsonObject writes: no spaces, and no escaped quotes in
// names. {"A":1,"B":[2,3]} gives A with 1 and B with [2,3].
QList<std::pair<QString, QString>> JsonBodyMembers(const QString& body) {
  QList<std::pair<QString, QString>> members;
  // The index of the closing brace, which must not become part of the last value.
  const qsizetype end = body.size() - 1;
  qsizetype i = 1;
  while (i < end && body[i] == u'"') {
    const qsizetype nameEnd = body.indexOf(u'"', i + 1);
    if (nameEnd < 0)
      break;
    const QString name = body.mid(i + 1, nameEnd - i - 1);
    const qsizetype start = nameEnd + 2; // after the colon
    qsizetype j = start;
    int depth = 0;
    bool inString = false;
    for (; j < end; ++j) {
      const QChar c = body[j];
      if (inString) {
        // The escaped character is skipped, so \" does not end the string.
        if (c == u'\\')
          ++j;
        else if (c == u'"')
          inString = false;
      } else if (c == u'"') {
        inString = true;
      } else if (c == u'{' || c == u'[') {
        ++depth;
      } else if (c == u'}' || c == u']') {
        --depth;
      } else if (c == u',' && depth == 0) {
        // Only a comma outside strings, arrays and objects ends the value. In the example above it
        // stands at index 6, so the next name starts at 7.
        break;
      }
    }
    members.append({name, body.mid(start, j - start)});
    i = j + 1;
  }
  return members;
}

QString JsonWithoutUnread(const QString& body, const TBdoUnread& unread) {
  if (unread.isEmpty() || !body.startsWith(u'{'))
    return body;
  QString out = QStringLiteral("{");
  for (const auto& [name, value] : JsonBodyMembers(body)) {
    // A member is dropped only if its value is still, character for character, the recorded text;
    // a changed value stays in the body. The comparison is textual, so 1 and 1.0 count as
    // different.
    if (const auto it = unread.constFind(name); it != unread.constEnd() && *it == value)
      continue;
    // The length test, not the position in the loop, decides on the comma, because the first
    // members may have been dropped.
    if (out.size() > 1)
      out += u',';
    out += QStringLiteral("\"") + name + QStringLiteral("\":") + value;
  }
  return out + u'}';
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Whether no array or object lies deeper than MaxJsonDepth. Copying, comparing
// and printing a value recurse once per level, so a hostile answer must be
// stopped before it becomes a value.
bool WithinJsonDepth(const QByteArray& utf8) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : utf8) {
    // Brackets inside strings do not count, and an escaped quote must not end the string, or the
    // rest of the text would be counted wrongly.
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
    case '"': inString = true; break;
    case '[':
    case '{':
      if (++depth > MaxJsonDepth)
        return false;
      break;
    case ']':
    case '}': --depth; break;
    default: break;
    }
  }
  return true;
}

} // namespace

bool ParseJson(const QByteArray& utf8, TBdoJson& value) {
  if (!WithinJsonDepth(utf8)) {
    // Marks the result as discarded, so the caller is not left with the value from before the
    // call.
    value = TBdoJson(TBdoJson::value_t::discarded);
    return false;
  }
  // The false argument turns off exceptions: malformed text gives a discarded value. A lone null
  // is valid JSON and returns true.
  value = TBdoJson::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
  return !value.is_discarded();
}

const TBdoJson* JsonFind(const TBdoJson& object, std::string_view name) {
  if (!object.is_object())
    return nullptr;
  // The first name that matches regardless of ASCII case decides, and a null there counts as
  // missing. The pointer leads into `object` and is valid only while that lives unchanged.
  for (const auto& member : object.get_ref<const TBdoJson::object_t&>())
    if (SameAsciiName(member.first, name))
      return member.second.is_null() ? nullptr : &member.second;
  return nullptr;
}

const TBdoJson* JsonFind(const TBdoJson* object, std::string_view name) {
  // Accepts the result of another lookup, so searches can be chained without a null check at each
  // step.
  return object ? JsonFind(*object, name) : nullptr;
}

QString JsonValueStr(const TBdoJson* value) {
  if (!value)
    return {};
  if (value->is_string())
    return FromStd(value->get_ref<const std::string&>());
  if (value->is_boolean())
    return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  // Numbers come back as the JSON library prints them; arrays and objects give empty text.
  if (value->is_number())
    return QString::fromStdString(value->dump());
  return {};
}

QString JsonStr(const TBdoJson& object, std::string_view name) {
  return JsonValueStr(JsonFind(object, name));
}

int JsonInt(const TBdoJson& object, std::string_view name) {
  const TBdoJson* value = JsonFind(object, name);
  if (!value)
    return 0;
  constexpr long long Lo = std::numeric_limits<int>::min(), Hi = std::numeric_limits<int>::max();
  if (value->is_number_integer() || value->is_number_unsigned()) {
    // The library counts unsigned values as integers too, so they are tested first: one above the
    // signed 64-bit range would change its value when read as long long.
    if (value->is_number_unsigned())
      return value->get<unsigned long long>() <= static_cast<unsigned long long>(Hi)
                 ? static_cast<int>(value->get<unsigned long long>())
                 : 0;
    const long long v = value->get<long long>();
    return v >= Lo && v <= Hi ? static_cast<int>(v) : 0;
  }
  if (value->is_number_float()) {
    // The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2. The range is checked before
    // the cast, which is undefined for a double that does not fit an int.
    const double v = std::trunc(value->get<double>());
    return std::isfinite(v) && v >= static_cast<double>(Lo) && v <= static_cast<double>(Hi)
               ? static_cast<int>(v)
               : 0;
  }
  const auto v = ParseMachineInteger(JsonValueStr(value));
  // Unreadable and out-of-range texts give 0, the same as a missing member, so callers cannot tell
  // these apart from a real zero.
  return v && *v >= Lo && *v <= Hi ? static_cast<int>(*v) : 0;
}

double JsonFloat(const TBdoJson& object, std::string_view name) {
  const TBdoJson* value = JsonFind(object, name);
  if (!value)
    return 0;
  if (value->is_number())
    return value->get<double>();
  return ParseMachineNumber(JsonValueStr(value)).value_or(0);
}

std::optional<double> JsonMass(const TBdoJson& object, std::string_view name) {
  const TBdoJson* value = JsonFind(object, name);
  // A mass sent as text counts as absent here, and absent stays distinct from 0.
  if (!value || !value->is_number())
    return std::nullopt;
  return RoundBdoMass(value->get<double>());
}

std::optional<double> JsonOptionalFloat(const TBdoJson& object, std::string_view name) {
  const TBdoJson* value = JsonFind(object, name);
  if (value && value->is_number())
    return value->get<double>();
  // The register has been seen to send numbers as texts.
  if (value && value->is_string()) {
    bool ok = false;
    // A decimal comma is accepted: "12,5" gives 12.5. With a thousands separator, "1.234,5"
    // becomes "1.234.5", fails to convert and gives no value.
    const double number =
        JsonValueStr(value).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok)
      return number;
  }
  return std::nullopt;
}

bool JsonBool(const TBdoJson& object, std::string_view name) {
  const TBdoJson* value = JsonFind(object, name);
  // Only a JSON true counts; the text "true" and the number 1 both read as false.
  return value && value->is_boolean() && value->get<bool>();
}

QDateTime JsonDateTime(const TBdoJson& object, std::string_view name) {
  return ParseIsoDateTime(JsonStr(object, name));
}

const TBdoJson* JsonObjectValue(const TBdoJson& object, std::string_view name) {
  const TBdoJson* value = JsonFind(object, name);
  return value && value->is_object() ? value : nullptr;
}

const TBdoJson* JsonArrayValue(const TBdoJson& object, std::string_view name) {
  const TBdoJson* value = JsonFind(object, name);
  return value && value->is_array() ? value : nullptr;
}

namespace {

QString RegisterMessageOf(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // Tested apart from ParseJson, which returns false for deep nesting and for malformed text
  // alike. Only the malformed text is to be shown as it is.
  if (!WithinJsonDepth(utf8))
    return {}; // nested past reason: nothing of it is worth showing
  TBdoJson value;
  if (!ParseJson(utf8, value))
    return text;
  if (!value.is_object())
    return JsonErrorText(value);
  QString message = FirstText(value, {"message", "ErrorMessage", "detail", "error_description", "error"});
  if (const TBdoJson* errors = JsonFind(value, "errors")) {
    const QString errorText = JsonErrorText(*errors);
    // The general message is dropped when the details already contain it. "Bad request" with the
    // detail "Year missing" gives both, while "Year" with the same detail gives only "Year
    // missing".
    if (!errorText.isEmpty())
      message = message.isEmpty() || errorText.contains(message) ? errorText
                                                                 : message + QLatin1Char(' ') + errorText;
  }
  // The title is used only when neither a message nor details were found.
  if (message.isEmpty())
    message = TrimText(JsonStr(value, "title"));
  return message;
}

} // namespace

QString ErrorMessageFromBody(const QString& body) {
  const QString text = TrimText(body);
  return text.isEmpty() ? QString() : OutsideText(RegisterMessageOf(text));
}

QString JsonErrorText(const TBdoJson& value) { return ErrorText(value, 0); }

// ---------------------------------------------------------------------------
// Times

QString FormatIsoDateTime(const QDateTime& local) {
  if (!local.isValid())
    return {};
  const QDateTime value = local.toLocalTime();
  const QDate d = value.date();
  const QTime t = value.time();
  std::string out;
  // The length of the longest usual form, such as 2024-05-06T07:08:09.123+02:00.
  out.reserve(29);
  AppendDigits(out, d.year(), 4);
  out += '-';
  AppendDigits(out, d.month(), 2);
  out += '-';
  AppendDigits(out, d.day(), 2);
  out += 'T';
  AppendDigits(out, t.hour(), 2);
  out += ':';
  AppendDigits(out, t.minute(), 2);
  out += ':';
  AppendDigits(out, t.second(), 2);
  out += '.';
  AppendDigits(out, t.msec(), 3);
  const int offsetMinutes = value.offsetFromUtc() / 60;
  if (offsetMinutes == 0) {
    out += 'Z';
  } else {
    out += offsetMinutes < 0 ? '-' : '+';
    // The sign is already written, and AppendDigits needs non-negative numbers. An offset of -210
    // minutes gives -03:30.
    const int magnitude = std::abs(offsetMinutes);
    AppendDigits(out, magnitude / 60, 2);
    out += ':';
    AppendDigits(out, magnitude % 60, 2);
  }
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QDateTime ParseIsoDateTime(const QString& source) {
  const QString text = TrimText(source);
  const QStringView t(text);
  const qsizetype n = t.size();
  // Ten characters are the shortest accepted form, a date alone such as 2024-05-06.
  if (n < 10)
    return {};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  if (!ReadDigits(t.mid(0, 4), year) || !ReadDigits(t.mid(5, 2), month) || !ReadDigits(t.mid(8, 2), day))
    return {};
  // A date alone leaves the clock at midnight and the scan right after the date.
  qsizetype pos = 10;
  if (n >= 16 && (t[10] == QLatin1Char('T') || t[10] == QLatin1Char('t') || t[10] == QLatin1Char(' '))) {
    if (!ReadDigits(t.mid(11, 2), hour) || !ReadDigits(t.mid(14, 2), minute))
      return {};
    pos = 16;
    if (n >= 19 && t[16] == QLatin1Char(':')) {
      if (!ReadDigits(t.mid(17, 2), second))
        return {};
      pos = 19;
    }
    if (pos < n && t[pos] == QLatin1Char('.')) {
      ++pos;
      const qsizetype start = pos;
      while (pos < n && t[pos] >= QLatin1Char('0') && t[pos] <= QLatin1Char('9'))
        ++pos;
      // Milliseconds are cut and not rounded: .5 becomes 500 and .1239 becomes 123. The scan has
      // already passed all the digits, so the zone is looked for after them.
      QString digits = t.mid(start, std::min<qsizetype>(pos - start, 3)).toString();
      digits = digits.leftJustified(3, QLatin1Char('0'));
      ReadDigits(digits, msec);
    }
  }
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, msec);
  // Rejects values that are digits but no real date or time, such as 31 February.
  if (!date.isValid() || !time.isValid())
    return {};
  const QStringView zone = t.mid(pos);
  // Without a zone the text is taken as local time.
  if (zone.isEmpty())
    return QDateTime(date, time);
  int offsetMinutes = 0;
  if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    QString rest = zone.mid(1).toString();
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    // Dropping the colon lets +02:00, +0200 and +02 share one path.
    if (colon >= 0)
      rest.remove(colon, 1);
    int hours = 0, minutes = 0;
    if (!ReadDigits(QStringView(rest).mid(0, 2), hours) || rest.size() < 2)
      return {};
    if (rest.size() > 2 && !ReadDigits(QStringView(rest).mid(2, 2), minutes))
      return {};
    offsetMinutes = sign * (hours * 60 + minutes);
  }
  // The clock is first read as UTC and the offset taken off: 12:00 at +02:00 is 10:00 UTC, which
  // is then shown in local time.
  return QDateTime(date, time, Qt::UTC).addSecs(-offsetMinutes * 60LL).toLocalTime();
}
