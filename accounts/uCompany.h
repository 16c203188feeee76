#pragma once
// The company the program keeps records for: its kind, its normalisation and
// the checks of its data, each naming the editor field it failed on.
//
// A business is identified by its NIP; revenue records (kept without
// settlements with the tax office) need no NIP and are identified by an
// e-mail address. The table "firma" enforces the same rule.
//
// A date that is not given is a null QDateTime.

#include "uAppError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>

// The exception of companies, raised by the repository.
WASTRIX_DECLARE_ERROR(ECompanyError, EAppError);

enum TCompanyKind { ckBusiness, ckRevenueRecords };
inline constexpr int CompanyKindCount = 2;

// Captions the application may put in place of the default ones at start;
// an empty entry keeps the default.
extern std::array<QString, CompanyKindCount> CompanyKindCaptions;

struct TCompany {
  int Id = 0; // 0: not stored yet
  TCompanyKind Kind = ckBusiness;
  QString ShortName;
  QString Name;
  QString Nip;
  QString Regon;
  QString Bdo;
  QString Email;
  QString FirstName;
  QString LastName;
  QDateTime BirthDate;
  QString Phone;
  QString AddressLine1;
  QString AddressLine2;
  QString CorrAddressLine1;
  QString CorrAddressLine2;
  QDateTime StartDate;
  QDateTime CreatedAt;
  QDateTime ModifiedAt;

  friend bool operator==(const TCompany&, const TCompany&) = default;
};

using TCompanies = QList<TCompany>;

enum TCompanyField {
  cpfNone,
  cpfKind,
  cpfShortName,
  cpfName,
  cpfNip,
  cpfEmail,
  cpfFirstName,
  cpfLastName,
  cpfBirthDate,
  cpfPhone,
  cpfAddressLine1,
  cpfAddressLine2,
  cpfRegon,
  cpfStartDate,
  cpfBdo,
  cpfCorrAddressLine1,
  cpfCorrAddressLine2
};

// The outcome of a check: the field to focus and the message (empty when valid).
struct TCompanyValidationResult {
  TCompanyField Field = cpfNone;
  QString Message;
};

// Whether a company is offered (the company selection window).
using TCompanyFilterFunc = std::function<bool(const TCompany&)>;

inline constexpr int CompanyShortNameMaxLength = 100;
inline constexpr int CompanyNameMaxLength = 512;
inline constexpr int CompanyPersonNameMaxLength = 100;
inline constexpr int CompanyPhoneMaxLength = 16;
inline constexpr int CompanyAddressLineMaxLength = 512;
inline constexpr int CompanyEmailMaxLength = 255;
inline constexpr int CompanyEarliestYear = 1900;
// How far ahead of today the start of the business may lie.
inline constexpr int CompanyStartDateDaysAhead = 366;

// The stored code: 1 for a business, 2 for revenue records.
int CompanyKindCode(TCompanyKind kind);
// Raises EArgumentOutOfRangeException "Nieznany rodzaj firmy: %d." for any other code.
TCompanyKind CompanyKindFromCode(int code);
QString CompanyKindCaption(TCompanyKind kind);
QString CompanyKindDefaultCaption(TCompanyKind kind);

void InitCompany(TCompany& company, TCompanyKind kind);
bool CompanyHasId(const TCompany& company);
// A copy with every field in its stored form.
TCompany NormalizeCompany(const TCompany& company);
// Of the normalised copy: the e-mail of revenue records, the NIP of a business.
QString CompanyIdentity(const TCompany& company);
// The NIP's digits, ten of them shown as "123-456-78-90".
QString CompanyNipText(const TCompany& company);

int CountCompanies(const TCompanies& list);
void AppendCompany(TCompanies& list, const TCompany& company);
// The position of the first company with that id, -1 when none.
int IndexOfCompany(const TCompanies& list, int id);

TCompanyValidationResult MakeCompanyValidationResult(TCompanyField field, const QString& message);
bool CompanyValidationFailed(const TCompanyValidationResult& result);

// The date at 00:00; a null date-time stays null.
QDateTime CutToWholeDay(const QDateTime& value);
// The characters 0 to 9 of the text, in order.
QString DigitsOnly(QStringView text);
bool IsValidNip(const QString& text);
// 9 or 14 digits with their check digits.
bool IsValidRegon(const QString& text);
// The company's number in the register: nine digits.
bool IsValidBdoNumber(const QString& text);
bool IsValidEmail(const QString& text);

// Checks a normalised copy; the first failure, or cpfNone with an empty message.
TCompanyValidationResult ValidateCompany(const TCompany& company);
