/*
 * Turns raw company data into its stored form and decides whether that form may be saved.
 * NormalizeCompany is the base: ValidateCompany and CompanyIdentity each work on a copy made by
 * it, so callers may pass raw input and keep it unchanged. ValidateCompany then goes through the
 * fields in a fixed order and stops at the first failure, using the check-digit and pattern tests.
 * The only shared state that can change is CompanyKindCaptions, read whenever a kind's caption is
 * wanted.
 */
#include "uCompany.h"

#include "uAppClock.h"
#include "uAppText.h"

#include <QRegularExpression>

std::array<QString, CompanyKindCount> CompanyKindCaptions;

namespace {

// QRegularExpression runs on PCRE2 without Unicode properties, so \d and \s
// stay ASCII as in the patterns' original engine.
bool Matches(const QRegularExpression& pattern, const QString& text) {
  // match() searches the whole text, so a pattern has to carry ^ and $ itself to reject extra
  // characters.
  return pattern.match(text).hasMatch();
}

int Digit(QChar c) { return c.unicode() - u'0'; }

// The weighted sum of the first digits modulo 11, 10 counted as 0.
template <size_t N> bool CheckDigitMatches(const QString& digits, const int (&weights)[N]) {
  int sum = 0;
  for (size_t i = 0; i < N; ++i)
    sum += Digit(digits[qsizetype(i)]) * weights[i];
  // For 123456785 with the eight weights the sum is 192 and 192 % 11 is 5, which equals the ninth
  // digit. The text needs at least N + 1 digits, because the check digit stands right after the
  // weighted ones.
  const int remainder = sum % 11 % 10;
  return remainder == Digit(digits[qsizetype(N)]);
}

// Letters stay in, unlike in DigitsOnly, so a mistyped 12345678A reaches the validation and is
// refused instead of quietly losing a character.
QString WithoutBlanksAndHyphens(QStringView text) {
  QString result = TrimText(text);
  result.remove(QLatin1Char(' '));
  result.remove(QLatin1Char('-'));
  return result;
}

QString CompanyNum(int value) { return QString::number(value); }

} // namespace

int CompanyKindCode(TCompanyKind kind) { return int(kind) + 1; }

// The cast relies on the enum running from 0 without gaps, and CompanyKindCount has to grow with
// it or a new kind's code is refused here.
TCompanyKind CompanyKindFromCode(int code) {
  if (code < 1 || code > CompanyKindCount)
    throw EArgumentOutOfRangeException(QStringLiteral("Nieznany rodzaj firmy: %1.").arg(code));
  return TCompanyKind(code - 1);
}

QString CompanyKindDefaultCaption(TCompanyKind kind) {
  switch (kind) {
  case ckBusiness: return QStringLiteral("Działalność gospodarcza");
  case ckRevenueRecords: return QStringLiteral("Ewidencja przychodów (bez rozliczeń z US)");
  }
  return {};
}

// The kind indexes the array without a range check, so it has to be one of the enum's values.
QString CompanyKindCaption(TCompanyKind kind) {
  const QString& own = CompanyKindCaptions[size_t(kind)];
  return own.isEmpty() ? CompanyKindDefaultCaption(kind) : own;
}

void InitCompany(TCompany& company, TCompanyKind kind) {
  company = TCompany();
  company.Kind = kind;
}

bool CompanyHasId(const TCompany& company) { return company.Id != 0; }

// Save validates a copy it has already normalised and ValidateCompany normalises it again, so a
// step added here must leave an already normalised value unchanged. Id, Kind and the two
// timestamps pass through as they are.
TCompany NormalizeCompany(const TCompany& company) {
  TCompany c = company;
  c.ShortName = TrimText(c.ShortName);
  c.Name = TrimText(c.Name);
  // Everything but digits goes: "PL 123-456-32-18" becomes 1234563218.
  c.Nip = DigitsOnly(c.Nip);
  c.Regon = WithoutBlanksAndHyphens(c.Regon);
  c.Bdo = WithoutBlanksAndHyphens(c.Bdo);
  // Letter case is levelled because the address identifies revenue records and is compared for
  // duplicates.
  c.Email = LowerAZ(TrimText(c.Email));
  c.FirstName = TrimText(c.FirstName);
  c.LastName = TrimText(c.LastName);
  c.BirthDate = CutToWholeDay(c.BirthDate);
  c.Phone = TrimText(c.Phone).remove(QLatin1Char(' '));
  c.AddressLine1 = TrimText(c.AddressLine1);
  c.AddressLine2 = TrimText(c.AddressLine2);
  c.CorrAddressLine1 = TrimText(c.CorrAddressLine1);
  c.CorrAddressLine2 = TrimText(c.CorrAddressLine2);
  c.StartDate = CutToWholeDay(c.StartDate);
  return c;
}

QString CompanyIdentity(const TCompany& company) {
  const TCompany c = NormalizeCompany(company);
  return c.Kind == ckRevenueRecords ? c.Email : c.Nip;
}

// A number without exactly ten digits comes back ungrouped, which lets the error message show a
// NIP that is too short or too long.
QString CompanyNipText(const TCompany& company) {
  const QString digits = DigitsOnly(company.Nip);
  if (digits.size() != 10)
    return digits;
  return digits.mid(0, 3) + u'-' + digits.mid(3, 3) + u'-' + digits.mid(6, 2) + u'-' + digits.mid(8, 2);
}

int CountCompanies(const TCompanies& list) { return int(list.size()); }

void AppendCompany(TCompanies& list, const TCompany& company) { list.append(company); }

int IndexOfCompany(const TCompanies& list, int id) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].Id == id)
      return int(i);
  return -1;
}

TCompanyValidationResult MakeCompanyValidationResult(TCompanyField field, const QString& message) {
  return {field, message};
}

bool CompanyValidationFailed(const TCompanyValidationResult& result) { return !result.Message.isEmpty(); }

// startOfDay gives the first moment that exists on that local day, which is later than 00:00 where
// a clock change skips midnight.
QDateTime CutToWholeDay(const QDateTime& value) {
  return value.isValid() ? value.date().startOfDay() : QDateTime();
}

QString DigitsOnly(QStringView text) {
  QString result;
  result.reserve(text.size());
  for (QChar c : text)
    if (c >= u'0' && c <= u'9')
      result.append(c);
  return result;
}

bool IsValidNip(const QString& text) {
  // The pattern wants ten digits, the first not 0 and the second and third not both 0, so text[0]
  // to text[9] exist below.
  static const QRegularExpression pattern(QStringLiteral("^[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}$"));
  if (!Matches(pattern, text))
    return false;
  static const int weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  int sum = 0;
  for (int i = 0; i < 9; ++i)
    sum += Digit(text[i]) * weights[i];
  // For 1234563218 the sum is 118 and 118 % 11 is 8, the last digit. A remainder of 10 makes the
  // number invalid, whereas REGON counts it as 0.
  const int remainder = sum % 11;
  return remainder != 10 && remainder == Digit(text[9]);
}

bool IsValidRegon(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{9}|\\d{14})$"));
  if (!Matches(pattern, text))
    return false;
  static const int weights9[] = {8, 9, 2, 3, 4, 5, 6, 7};
  static const int weights14[] = {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8};
  // A 14-digit number begins with a 9-digit one, so its ninth digit must fit as well before the
  // fourteenth is checked against the longer weights.
  if (!CheckDigitMatches(text, weights9))
    return false;
  return DigitsOnly(text).size() != 14 || CheckDigitMatches(text, weights14);
}

bool IsValidBdoNumber(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^\\d{9}$"));
  return Matches(pattern, text);
}

bool IsValidEmail(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return text.size() <= CompanyEmailMaxLength && Matches(pattern, text);
}

TCompanyValidationResult ValidateCompany(const TCompany& company) {
  const TCompany c = NormalizeCompany(company);
  const auto fail = MakeCompanyValidationResult;
  const QDate today = AppClock::Today();
  // A missing date passes, so both dates stay optional; the latest allowed day itself is still
  // accepted.
  const auto badDate = [](const QDateTime& value, const QDate& latest) {
    return value.isValid() && (value.date().year() < CompanyEarliestYear || value.date() > latest);
  };

  if (c.ShortName.isEmpty())
    return fail(cpfShortName, QStringLiteral("Podaj skróconą nazwę firmy - pokazywana na liście firm."));
  if (c.ShortName.size() > CompanyShortNameMaxLength)
    return fail(cpfShortName, QStringLiteral("Skrócona nazwa może mieć najwyżej %1 znaków.")
                                  .arg(CompanyNum(CompanyShortNameMaxLength)));
  if (c.Name.isEmpty())
    return fail(cpfName, QStringLiteral("Podaj pełną nazwę firmy."));
  if (c.Name.size() > CompanyNameMaxLength)
    return fail(cpfName,
                QStringLiteral("Nazwa może mieć najwyżej %1 znaków.").arg(CompanyNum(CompanyNameMaxLength)));
  if (c.Kind == ckBusiness && c.Nip.isEmpty())
    return fail(cpfNip, QStringLiteral("Podaj NIP - identyfikuje firmę prowadzącą działalność "
                                       "gospodarczą."));
  // Revenue records may leave the NIP out, but one that is given has to be valid for either kind.
  if (!c.Nip.isEmpty() && !IsValidNip(c.Nip))
    return fail(cpfNip, QStringLiteral("NIP %1 jest niepoprawny - sprawdź cyfry.").arg(CompanyNipText(c)));
  if (!c.Regon.isEmpty() && !IsValidRegon(c.Regon))
    return fail(cpfRegon, QStringLiteral("REGON %1 jest niepoprawny - ma 9 albo 14 cyfr z sumą "
                                         "kontrolną, sprawdź cyfry.")
                              .arg(c.Regon));
  if (!c.Bdo.isEmpty() && !IsValidBdoNumber(c.Bdo))
    return fail(cpfBdo, QStringLiteral("Numer rejestrowy BDO %1 jest niepoprawny - ma 9 cyfr "
                                       "(np. 000012345).")
                            .arg(c.Bdo));
  if (c.Kind == ckRevenueRecords && c.Email.isEmpty())
    return fail(cpfEmail, QStringLiteral("Podaj adres e-mail - identyfikuje firmę rodzaju „%1”.")
                              .arg(CompanyKindCaption(ckRevenueRecords)));
  if (!c.Email.isEmpty() && !IsValidEmail(c.Email))
    return fail(cpfEmail, QStringLiteral("Adres e-mail jest niepoprawny."));
  if (c.FirstName.size() > CompanyPersonNameMaxLength)
    return fail(
        cpfFirstName,
        QStringLiteral("Imię może mieć najwyżej %1 znaków.").arg(CompanyNum(CompanyPersonNameMaxLength)));
  if (c.LastName.size() > CompanyPersonNameMaxLength)
    return fail(
        cpfLastName,
        QStringLiteral("Nazwisko może mieć najwyżej %1 znaków.").arg(CompanyNum(CompanyPersonNameMaxLength)));
  if (badDate(c.BirthDate, today))
    return fail(cpfBirthDate, QStringLiteral("Data urodzenia jest niepoprawna."));
  if (c.Phone.size() > CompanyPhoneMaxLength)
    return fail(cpfPhone, QStringLiteral("Telefon bez spacji może mieć najwyżej %1 znaków.")
                              .arg(CompanyNum(CompanyPhoneMaxLength)));
  const QString addressMessage = QStringLiteral("Linia adresu może mieć najwyżej %1 znaków.")
                                     .arg(CompanyNum(CompanyAddressLineMaxLength));
  if (c.AddressLine1.size() > CompanyAddressLineMaxLength)
    return fail(cpfAddressLine1, addressMessage);
  if (c.AddressLine2.size() > CompanyAddressLineMaxLength)
    return fail(cpfAddressLine2, addressMessage);
  const QString corrMessage = QStringLiteral("Linia adresu do korespondencji może mieć najwyżej %1 "
                                             "znaków.")
                                  .arg(CompanyNum(CompanyAddressLineMaxLength));
  if (c.CorrAddressLine1.size() > CompanyAddressLineMaxLength)
    return fail(cpfCorrAddressLine1, corrMessage);
  if (c.CorrAddressLine2.size() > CompanyAddressLineMaxLength)
    return fail(cpfCorrAddressLine2, corrMessage);
  if (c.CorrAddressLine1.isEmpty() && !c.CorrAddressLine2.isEmpty())
    return fail(cpfCorrAddressLine1, QStringLiteral("Uzupełnij pierwszą linię adresu do "
                                                    "korespondencji (ulica i numer) albo usuń "
                                                    "drugą."));
  // The limit of 366 days ahead covers a full year even when it contains a leap day.
  if (badDate(c.StartDate, today.addDays(CompanyStartDateDaysAhead)))
    return fail(cpfStartDate, QStringLiteral("Data rozpoczęcia działalności jest niepoprawna (od "
                                             "%1 roku do roku naprzód).")
                                  .arg(CompanyNum(CompanyEarliestYear)));
  return {};
}
