#pragma once
// The root of the program's exceptions: every unit raises its own class with a
// Polish message; the unhandled-exception handler logs the class name.

#include <QString>
#include <exception>
#include <string>

class EAppError : public std::exception {
public:
  explicit EAppError(QString message);
  const QString& Message() const noexcept { return FMessage; }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const char* what() const noexcept override { return FUtf8.c_str(); }

private:
  QString FMessage;
  std::string FUtf8;
};

#define WASTRIX_DECLARE_ERROR(Name, Base)                                                                    \
  class Name : public Base {                                                                                 \
  public:                                                                                                    \
    using Base::Base;                                                                                        \
    const char* ClassName() const noexcept override { return #Name; }                                        \
  }

// A wrong argument, a missing collaborator ("... wymaga ..."), a value out of range.
WASTRIX_DECLARE_ERROR(EArgumentException, EAppError);
WASTRIX_DECLARE_ERROR(EArgumentNilException, EArgumentException);
WASTRIX_DECLARE_ERROR(EArgumentOutOfRangeException, EArgumentException);

// `AValue`, a collaborator the caller must give; a null one raises
// EArgumentNilException with `AMessage`, the "... wymaga ..." text.
template <typename T> T* RequireArgument(T* AValue, const QString& AMessage) {
  if (!AValue)
    throw EArgumentNilException(AMessage);
  return AValue;
}
// A list position outside the list.
WASTRIX_DECLARE_ERROR(EListError, EAppError);
// An operation called on an object that is not ready for it.
WASTRIX_DECLARE_ERROR(EInvalidOperation, EAppError);
// A fault of the calling code (for instance a statement parameter left without a value).
WASTRIX_DECLARE_ERROR(EProgrammingError, EAppError);
// A file could not be written or replaced.
WASTRIX_DECLARE_ERROR(EFileWriteError, EAppError);

// The silent abort: ends an operation without any message.
class EAbort : public EAppError {
public:
  EAbort() : EAppError(QString()) {}
  const char* ClassName() const noexcept override { return "EAbort"; }
};

// The message of any exception: an EAppError's own, else what() read as UTF-8.
QString ExceptionMessage(const std::exception& e);

// The Polish text of a system error number (errno), for messages shown to people.
QString SystemErrorText(int errorNumber);

// "Lista: indeks poza zakresem (%d)." for a position outside a list.
[[noreturn]] void RaiseListIndexError(long long index);
