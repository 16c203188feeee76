/*
 * Turns numbers into text and back, for people and for machines. Fixed-decimal output goes through
 * RoundedDigits, which rounds on decimal text instead of by binary arithmetic, so RoundHalfEven,
 * FormatFixed and the display patterns agree on ties. FormatFloatPattern splits its pattern into
 * sections, picks one by the rounded value and lets FormatSection trim or pad what FormatFixed
 * wrote. User input is reduced to the C form and then read by the same strict parser as machine
 * input.
 */
#include "uAppFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The decimal digits of |value| rounded half-even at `decimals` places, as an
// integer text, from the exact binary value written with extra digits.
std::string RoundedDigits(double value, int decimals) {
  // 17 significant digits are enough to tell a written tie from a near one;
  // use the shortest round-trip form to see the value as a person wrote it.
  // The longest fixed text of a double is that of 5e-324: "0." and 324
  // digits; a shorter buffer leaves the text unwritten.
  char buf[2 + 324 + 8];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  std::string text(buf, res.ptr);
  std::string intPart = text, frac;
  const auto dot = text.find('.');
  if (dot != std::string::npos) {
    intPart = text.substr(0, dot);
    frac = text.substr(dot + 1);
  }
  // Nothing to round: missing places are filled with zeros, so 1.5 at 2 places gives "150". The
  // result has no point; callers find it by counting `decimals` digits from the right.
  if (static_cast<int>(frac.size()) <= decimals) {
    frac.append(static_cast<std::size_t>(decimals) - frac.size(), '0');
    return intPart + frac;
  }
  std::string kept = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
  const std::string rest = frac.substr(static_cast<std::size_t>(decimals));
  bool roundUp;
  // The first dropped digit decides unless it is 5. A 5 with any later non-zero digit is above the
  // tie; an exact tie goes to the even neighbour, so at 2 places 2.345 gives "234" and 2.355 gives
  // "236".
  if (rest[0] > '5')
    roundUp = true;
  else if (rest[0] < '5')
    roundUp = false;
  else if (rest.find_first_not_of('0', 1) != std::string::npos)
    roundUp = true;
  else
    roundUp = ((kept.back() - '0') % 2) == 1;
  // Adds one to the last kept digit and carries through nines. When every digit was 9 the text
  // grows by one: 9.995 at 2 places goes from "999" to "1000", meaning 10.00.
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0) {
      if (kept[static_cast<std::size_t>(i)] == '9') {
        kept[static_cast<std::size_t>(i)] = '0';
        --i;
      } else {
        ++kept[static_cast<std::size_t>(i)];
        break;
      }
    }
    if (i < 0)
      kept.insert(kept.begin(), '1');
  }
  return kept;
}

} // namespace

const TFormatSettings& AppFormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

double RoundHalfEven(double value, int decimals) {
  if (!std::isfinite(value))
    return value;
  // The rounded digits scaled back by the exponent: "12346e-4" reads as 1.2346.
  std::string digits = RoundedDigits(value, decimals);
  digits.push_back('e');
  digits.append(std::to_string(-decimals));
  double out = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), out);
  // The digits carry no sign, so it is put back here, except on zero: -0.001 at 2 places returns
  // plain 0, not negative zero.
  return std::signbit(value) && out != 0 ? -out : out;
}

QString FormatFixed(double value, int decimals, bool grouping, const TFormatSettings& settings) {
  if (!std::isfinite(value))
    return QString::number(value);
  std::string digits = RoundedDigits(value, decimals);
  // The integer part is measured after rounding, so a carry that added a digit is counted in it.
  const std::size_t intLen = digits.size() - static_cast<std::size_t>(decimals);
  std::string intPart = intLen ? digits.substr(0, intLen) : std::string("0");
  const std::string frac = digits.substr(intLen);
  // A minus is written only if some digit is left non-zero; -0.004 at 2 places reads "0,00".
  const bool negative = std::signbit(value) && digits.find_first_not_of('0') != std::string::npos;
  QString out;
  if (negative)
    out.append(QLatin1Char('-'));
  for (std::size_t i = 0; i < intPart.size(); ++i) {
    // A separator goes before a digit when the digits still to write are a multiple of three:
    // "1234567" is split before 2 and before 5.
    if (grouping && i > 0 && (intPart.size() - i) % 3 == 0)
      out.append(settings.ThousandSeparator);
    out.append(QLatin1Char(intPart[i]));
  }
  if (decimals > 0) {
    out.append(settings.DecimalSeparator);
    out.append(QLatin1String(frac.data(), static_cast<qsizetype>(frac.size())));
  }
  return out;
}

std::optional<double> ParseUserNumber(QStringView text, const TFormatSettings& settings) {
  QString clean;
  for (QChar c : text) {
    // The group separator is tested before the decimal ones, so a point set as the group separator
    // is skipped, not taken for a decimal point. With the default settings "1 234,5" becomes
    // "1234.5", while "1.234,5" becomes "1.234.5" and is refused.
    if (c.isSpace() || c == settings.ThousandSeparator || c == QChar(0x202F))
      continue;
    if (c == settings.DecimalSeparator || c == QLatin1Char(',') || c == QLatin1Char('.'))
      clean.append(QLatin1Char('.'));
    else
      clean.append(c);
  }
  return ParseMachineNumber(clean);
}

QString MachineNumber(double value, int decimals) {
  // Only the decimal separator differs from the defaults; grouping is off in the call below, so
  // the group separator is never written.
  static const TFormatSettings machine = [] {
    TFormatSettings s;
    s.DecimalSeparator = QLatin1Char('.');
    return s;
  }();
  if (!std::isfinite(value))
    return QStringLiteral("0");
  return FormatFixed(value, decimals, false, machine);
}

QString MachineNumber(double value) {
  if (!std::isfinite(value))
    return QStringLiteral("0");
  char buf[64];
  // Comparing with 0 also catches negative zero, which would otherwise be written as "-0".
  auto res = std::to_chars(buf, buf + sizeof buf, value == 0 ? 0.0 : value);
  return QString::fromLatin1(buf, res.ptr - buf);
}

QString MachineNumber(long long value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return QString::fromLatin1(buf, res.ptr - buf);
}

namespace {
// A whole C-form number: an optional sign, no blanks inside, nothing after it.
template <typename T> std::optional<T> ParseWhole(QStringView text) {
  const QByteArray latin = text.trimmed().toLatin1();
  if (latin.isEmpty())
    return std::nullopt;
  const char* begin = latin.constData();
  const char* end = begin + latin.size();
  // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
  if (*begin == '+')
    ++begin;
  T value{};
  auto res = std::from_chars(begin, end, value);
  // Overflow is an error here, and so is text left after the number: "12abc" gives no value, not
  // 12.
  if (res.ec != std::errc() || res.ptr != end)
    return std::nullopt;
  return value;
}
} // namespace

std::optional<double> ParseMachineNumber(QStringView text) {
  const auto value = ParseWhole<double>(text);
  // from_chars also reads "inf" and "nan"; these do not count as numbers here.
  if (value && !std::isfinite(*value))
    return std::nullopt;
  return value;
}

std::optional<long long> ParseMachineInteger(QStringView text) { return ParseWhole<long long>(text); }

namespace {

// One section of a display pattern, taken apart: "#,##0.00 zł" gives suffix " zł", IntDigits 1,
// both decimal counts 2 and Grouping set.
struct TPatternSection {
  QString Prefix, Suffix;
  int IntDigits = 0; // "0" before the point
  int MinDecimals = 0;
  int MaxDecimals = 0;
  bool Grouping = false;
};

TPatternSection ParseSection(QStringView text) {
  TPatternSection s;
  qsizetype first = -1, last = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
      if (first < 0)
        first = i;
      last = i;
    }
  }
  // A section without placeholders is all literal text. As a zero section, "brak" then writes just
  // "brak", since FormatSection clears the lone "0" when IntDigits is 0.
  if (first < 0) {
    s.Prefix = text.toString();
    return s;
  }
  s.Prefix = text.left(first).toString();
  s.Suffix = text.mid(last + 1).toString();
  bool afterPoint = false;
  for (qsizetype i = first; i <= last; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('.')) {
      afterPoint = true;
    } else if (c == QLatin1Char(',')) {
      if (!afterPoint)
        s.Grouping = true;
    } else if (c == QLatin1Char('0')) {
      if (afterPoint) {
        ++s.MinDecimals;
        ++s.MaxDecimals;
      } else {
        ++s.IntDigits;
      }
    } else if (c == QLatin1Char('#')) {
      if (afterPoint)
        ++s.MaxDecimals;
    }
  }
  return s;
}

QString FormatSection(double magnitude, const TPatternSection& s, const TFormatSettings& settings) {
  QString body = FormatFixed(magnitude, s.MaxDecimals, s.Grouping, settings);
  if (s.MaxDecimals > 0) {
    // Optional decimals shown only when needed.
    qsizetype drop = 0;
    // Only zeros beyond MinDecimals may go: with "0.0#", "1,50" becomes "1,5" but "1,00" stops at
    // "1,0". With "0.##", "1,00" loses both zeros and then its bare separator.
    while (drop < s.MaxDecimals - s.MinDecimals && body.at(body.size() - 1 - drop) == QLatin1Char('0'))
      ++drop;
    body.chop(drop);
    if (body.endsWith(settings.DecimalSeparator))
      body.chop(1);
  }
  if (s.IntDigits == 0) {
    // "#.##" writes no leading zero.
    const QString zero = QStringLiteral("0") + settings.DecimalSeparator;
    if (body.startsWith(zero))
      body.remove(0, 1);
    else if (body == QLatin1String("0"))
      body.clear();
  } else {
    qsizetype digits = body.indexOf(settings.DecimalSeparator);
    if (digits < 0)
      digits = body.size();
    // Pads to the number of "0" places before the point, so 7 under "000" is "007".
    if (digits < s.IntDigits)
      body.prepend(QString(s.IntDigits - digits, QLatin1Char('0')));
  }
  return s.Prefix + body + s.Suffix;
}

} // namespace

QString FormatFloatPattern(double value, QStringView pattern, const TFormatSettings& settings) {
  if (!std::isfinite(value))
    return QString::number(value);
  // An empty section counts as absent: negatives and zeros then fall through to the positive
  // section.
  const QList<QStringView> parts = pattern.split(QLatin1Char(';'));
  const TPatternSection positive = ParseSection(parts.value(0));
  if (pattern.isEmpty())
    return FormatFixed(value, 0, false, settings);
  // Which section writes the value is decided by the value as rounded for
  // the positive section, so -0.001 at two decimals counts as zero.
  const double rounded = RoundHalfEven(value, positive.MaxDecimals);
  if (rounded == 0 && parts.size() >= 3 && !parts[2].isEmpty())
    return FormatSection(0, ParseSection(parts[2]), settings);
  if (rounded < 0 && parts.size() >= 2 && !parts[1].isEmpty())
    return FormatSection(-value, ParseSection(parts[1]), settings);
  // Without a negative section the minus stands before the whole text, ahead of the section's
  // prefix.
  if (rounded < 0)
    return QStringLiteral("-") + FormatSection(-value, positive, settings);
  // The value here is positive or rounds to zero, so dropping its sign loses nothing.
  return FormatSection(std::fabs(value), positive, settings);
}
