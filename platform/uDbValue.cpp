/*
 * Converts between Qt values and the one variant in which parameters and row fields travel, and
 * between date-times and their stored text. A constructor picks the variant's alternative once and
 * the readers dispatch on it; AsInt32 and most of AsBool build on AsInt64, AsBytes on AsText. A
 * reading that fails ends in RaiseConversion, which quotes AsText in its message. AsText must
 * therefore not raise a conversion error itself, or the two would call each other without end.
 */
#include "uDbValue.h"

#include "uAppFormat.h"

#include <cmath>

namespace {

[[noreturn]] void RaiseConversion(const TDbValue& value, const char* what) {
  throw EDbError(QStringLiteral("Wartości \"%1\" z bazy danych nie można odczytać jako %2.")
                     .arg(value.AsText(), QString::fromUtf8(what)));
}

// `count` decimal digits at text[pos] as a number, or -1.
int Digits(QStringView text, qsizetype pos, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    // Plain ASCII digits pass, so a sign, a blank or a digit of another script gives -1. The
    // caller has to know that pos + count lies within the text.
    const char16_t c = text[pos + i].unicode();
    if (c < u'0' || c > u'9')
      return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

} // namespace

void RaiseDbClosed() { throw EDbError(QStringLiteral("Połączenie z bazą danych zostało zamknięte.")); }

TDbValue::~TDbValue() = default;
TDbValue::TDbValue(const TDbValue& other) = default;
TDbValue::TDbValue(TDbValue&& other) noexcept = default;
TDbValue& TDbValue::operator=(const TDbValue& other) = default;
TDbValue& TDbValue::operator=(TDbValue&& other) noexcept = default;

TDbValue::TDbValue(bool value) : FData(value) {}
TDbValue::TDbValue(TInt32 value) : FData(value.Value) {}
TDbValue::TDbValue(TInt64 value) : FData(value.Value) {}
TDbValue::TDbValue(double value) : FData(value) {}
TDbValue::TDbValue(const QString& value) : FData(value) {}
TDbValue::TDbValue(QStringView value) : FData(value.toString()) {}
TDbValue::TDbValue(const char16_t* value) : FData(QString::fromUtf16(value)) {}
TDbValue::TDbValue(const char* utf8) : FData(QString::fromUtf8(utf8)) {}
TDbValue::TDbValue(const QByteArray& value) : FData(value) {}

TDbValue::TDbValue(const QDateTime& value) {
  if (value.isValid())
    FData = value;
}

// The variant has no alternative for a bare date: it is kept as local midnight and reads back as a
// date-time, for example "2024-05-01 00:00:00.000".
TDbValue::TDbValue(const QDate& value) {
  if (value.isValid())
    FData = QDateTime(value, QTime(0, 0));
}

// Raises instead of wrapping: 9223372036854775807 passes, one more would turn negative in the
// cast.
qint64 TDbValue::CheckedUnsigned(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
    throw EArgumentOutOfRangeException(
        QStringLiteral("Liczba %1 przekracza zakres liczb całkowitych bazy danych.").arg(value));
  return static_cast<qint64>(value);
}

TDbValue TDbValue::FromVariant(const QVariant& value) {
  if (value.isNull())
    return {};
  switch (value.metaType().id()) {
  case QMetaType::Bool: return value.toBool();
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::Short:
  case QMetaType::Int: return static_cast<qint32>(value.toInt());
  case QMetaType::UChar:
  case QMetaType::UShort: return static_cast<qint32>(value.toUInt());
  case QMetaType::UInt: return static_cast<qint64>(value.toUInt());
  case QMetaType::Long:
  case QMetaType::LongLong: return static_cast<qint64>(value.toLongLong());
  case QMetaType::ULong:
  // Passed on unsigned so that the integer constructor applies CheckedUnsigned; a cast here would
  // skip that test.
  case QMetaType::ULongLong: return TDbValue(value.toULongLong());
  case QMetaType::Float:
  case QMetaType::Double: return value.toDouble();
  case QMetaType::QString: return value.toString();
  case QMetaType::QChar: return QString(value.toChar());
  case QMetaType::QDateTime: return value.toDateTime();
  case QMetaType::QDate: return value.toDate();
  case QMetaType::QByteArray: return value.toByteArray();
  default:
    throw EProgrammingError(QStringLiteral("Wartości typu %1 nie można przekazać do bazy danych.")
                                .arg(QString::fromUtf8(value.metaType().name())));
  }
}

qint64 TDbValue::AsInt64() const {
  switch (Type()) {
  case TDbValueType::Null: return 0;
  case TDbValueType::Int32: return std::get<qint32>(FData);
  case TDbValueType::Int64: return std::get<qint64>(FData);
  case TDbValueType::Bool: return std::get<bool>(FData) ? 1 : 0;
  case TDbValueType::Double: {
    // 3.0 reads as 3 and 3.5 raises. NaN fails the comparison with its own truncation; infinity
    // equals its truncation but fails the range test.
    const double d = std::get<double>(FData);
    // The range test keeps the cast defined: 2^63 itself is out of range.
    if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
      return static_cast<qint64>(d);
    break;
  }
  case TDbValueType::Text:
    if (const auto n = ParseMachineInteger(std::get<QString>(FData)))
      return *n;
    break;
  default: break;
  }
  RaiseConversion(*this, "liczbę całkowitą");
}

qint32 TDbValue::AsInt32() const {
  // AsInt64 raises first for what is no whole number, so only the range is left to test:
  // 2147483648 is refused here.
  const qint64 value = AsInt64();
  if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
    RaiseConversion(*this, "liczbę całkowitą 32-bitową");
  return static_cast<qint32>(value);
}

double TDbValue::AsDouble() const {
  switch (Type()) {
  case TDbValueType::Double: return std::get<double>(FData);
  case TDbValueType::Text:
    if (const auto n = ParseMachineNumber(std::get<QString>(FData)))
      return *n;
    RaiseConversion(*this, "liczbę");
  case TDbValueType::DateTime:
  case TDbValueType::Bytes: RaiseConversion(*this, "liczbę");
  default: return static_cast<double>(AsInt64());
  }
}

QString TDbValue::AsText() const {
  switch (Type()) {
  case TDbValueType::Null: return {};
  case TDbValueType::Int32:
  case TDbValueType::Int64:
  case TDbValueType::Bool: return MachineNumber(static_cast<long long>(AsInt64()));
  case TDbValueType::Double: return MachineNumber(std::get<double>(FData));
  case TDbValueType::Text: return std::get<QString>(FData);
  case TDbValueType::DateTime: return DbDateTimeText(std::get<QDateTime>(FData));
  case TDbValueType::Bytes: return QString::fromUtf8(std::get<QByteArray>(FData));
  }
  return {};
}

QDateTime TDbValue::AsDateTime() const {
  switch (Type()) {
  case TDbValueType::Null: return {};
  case TDbValueType::DateTime: return std::get<QDateTime>(FData);
  case TDbValueType::Text: {
    // Read with the default time spec, as local time. An empty text raises, whereas Null gave an
    // invalid QDateTime above.
    const QDateTime parsed = ParseDbDateTime(std::get<QString>(FData));
    if (parsed.isValid())
      return parsed;
    break;
  }
  default: break;
  }
  RaiseConversion(*this, "datę i czas");
}

bool TDbValue::AsBool() const {
  if (Type() == TDbValueType::Bool)
    return std::get<bool>(FData);
  // Tested apart from the integers because AsInt64 would raise for 0.5, which counts as true here.
  if (Type() == TDbValueType::Double)
    return std::get<double>(FData) != 0;
  if (Type() == TDbValueType::DateTime || Type() == TDbValueType::Bytes)
    RaiseConversion(*this, "wartość logiczną");
  return AsInt64() != 0;
}

QByteArray TDbValue::AsBytes() const {
  // Raw bytes skip the detour through AsText, where a sequence that is not UTF-8 would be replaced
  // and lost.
  if (Type() == TDbValueType::Bytes)
    return std::get<QByteArray>(FData);
  return AsText().toUtf8();
}

QString DbDateTimeText(const QDateTime& value) {
  if (!value.isValid())
    return {};
  // No offset or zone is written. A UTC value stores its UTC clock, and whoever reads it back has
  // to name that spec to ParseDbDateTime.
  return value.date().toString(u"yyyy-MM-dd") + QLatin1Char(' ') + value.time().toString(u"HH:mm:ss.zzz");
}

QDateTime ParseDbDateTime(QStringView text, Qt::TimeSpec ATimeSpec) {
  // The length is tested first because the fixed positions below are read without a further check:
  // 19 characters without milliseconds, 23 with them.
  if (text.size() != 19 && text.size() != 23)
    return {};
  if (text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' || text[16] != u':' ||
      (text.size() == 23 && text[19] != u'.'))
    return {};
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  const int ms = text.size() == 23 ? Digits(text, 20, 3) : 0;
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || ms < 0)
    return {};
  // Digits alone do not make a date: "2024-02-30 10:00:00" gets this far and is turned away by
  // isValid, as is an hour of 24.
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, ms);
  if (!date.isValid() || !time.isValid())
    return {};
  return QDateTime(date, time, ATimeSpec);
}
