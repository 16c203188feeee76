#pragma once
// Values that travel between the program and a database: statement parameters
// and the fields of result rows, and the exception of the data-access layer.

#include "uAppError.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <concepts>
#include <cstdint>
#include <limits>
#include <variant>

// How a database refused: callers turn refusals of their own constraints into
// their own messages.
enum class TDbErrorKind { General, UniqueViolation, ForeignKeyViolation, ConstraintViolation, Busy };

class EDbError : public EAppError {
public:
  explicit EDbError(QString message, TDbErrorKind kind = TDbErrorKind::General, int nativeCode = 0,
                    QString engineText = {})
      : EAppError(std::move(message)), FKind(kind), FNativeCode(nativeCode),
        FEngineText(std::move(engineText)) {}
  const char* ClassName() const noexcept override { return "EDbError"; }
  TDbErrorKind Kind() const noexcept { return FKind; }
  // The engine's own error code (SQLite extended result code, server error number).
  int NativeCode() const noexcept { return FNativeCode; }
  // The engine's own (English) words, for the log; empty when not kept.
  const QString& EngineText() const noexcept { return FEngineText; }

private:
  TDbErrorKind FKind;
  int FNativeCode;
  QString FEngineText;
};

// A call on a connection that was closed.
[[noreturn]] void RaiseDbClosed();

enum class TDbValueType { Null, Int32, Int64, Double, Text, DateTime, Bool, Bytes };

// One typed value. Small integers become 32-bit, unsigned 32-bit integers
// 64-bit; a null date-time is Null. Reading converts where the conversion is
// exact and raises EDbError otherwise; Null reads as 0, empty or false.
class TDbValue {
public:
  TDbValue() = default;
  // Out of line: inlined, g++ 12 warns about the variant's unused alternatives.
  ~TDbValue();
  TDbValue(const TDbValue& other);
  TDbValue(TDbValue&& other) noexcept;
  TDbValue& operator=(const TDbValue& other);
  TDbValue& operator=(TDbValue&& other) noexcept;
  TDbValue(std::nullptr_t) {}
  TDbValue(bool value);
  template <std::integral T>
  requires(!std::same_as<T, bool>) TDbValue(T value) : TDbValue(Normalised(value)) {}
  TDbValue(double value);
  TDbValue(const QString& value);
  TDbValue(QStringView value);
  TDbValue(const char16_t* value);
  TDbValue(const char* utf8);
  TDbValue(const QDateTime& value);
  TDbValue(const QDate& value);
  TDbValue(const QByteArray& value);

  // A QVariant as a parameter value (the types above; others raise EProgrammingError).
  static TDbValue FromVariant(const QVariant& value);

  TDbValueType Type() const { return static_cast<TDbValueType>(FData.index()); }
  bool IsNull() const { return Type() == TDbValueType::Null; }

  qint32 AsInt32() const;
  qint64 AsInt64() const;
  double AsDouble() const;
  // Numbers in the C form, date-times as stored, Booleans as 1 and 0, bytes as UTF-8.
  QString AsText() const;
  // Date-times, or texts "yyyy-MM-dd HH:mm:ss.zzz" or "yyyy-MM-dd HH:mm:ss" (local time).
  QDateTime AsDateTime() const;
  // Booleans, or numbers (not 0 is true).
  bool AsBool() const;
  QByteArray AsBytes() const;

  friend bool operator==(const TDbValue& a, const TDbValue& b) { return a.FData == b.FData; }

private:
  struct TInt32 {
    qint32 Value;
  };
  struct TInt64 {
    qint64 Value;
  };
  explicit TDbValue(TInt32 value);
  explicit TDbValue(TInt64 value);
  template <typename T> static auto Normalised(T value) {
    if constexpr (std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) <= 2)
      return TInt32{static_cast<qint32>(value)};
    else if constexpr (std::is_signed_v<T> || sizeof(T) <= 4)
      return TInt64{static_cast<qint64>(value)};
    else
      return TInt64{CheckedUnsigned(static_cast<std::uint64_t>(value))};
  }
  static qint64 CheckedUnsigned(std::uint64_t value);

  std::variant<std::monostate, qint32, qint64, double, QString, QDateTime, bool, QByteArray> FData;
};

// The stored text of a date-time: "yyyy-MM-dd HH:mm:ss.zzz" of its own date and time.
QString DbDateTimeText(const QDateTime& value);
// Reads the stored text back as a local (or UTC) wall clock; an invalid
// QDateTime when it is not such a text.
QDateTime ParseDbDateTime(QStringView text, Qt::TimeSpec ATimeSpec = Qt::LocalTime);
