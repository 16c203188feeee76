/*
 * Checks the rules for company records: kind codes and captions, NIP and REGON check digits, BDO
 * number and e-mail forms, normalisation, identity, lists and validation. Two builders supply one
 * valid record of each kind, and the validator tests change a copy and look at the field and
 * message that ValidateCompany reports. It reports one field per call, so a case that breaks two
 * fields shows which of them is checked first. Records are built afresh in each test, but the
 * caption overrides are global, and the date test pins the clock because its limits move with the
 * current day.
 */
#include "uCompany.h"
#include "uDbTestKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

// Valid as it stands: the NIP passes its check digit, and e-mail, REGON and BDO are not set
// because this kind can do without them. A case built on it therefore fails only through the
// fields it changes.
TCompany Business() {
  TCompany c;
  InitCompany(c, ckBusiness);
  c.ShortName = QStringLiteral("Firma");
  c.Name = QStringLiteral("Firma Sp. z o.o.");
  c.Nip = QStringLiteral("1234563218");
  return c;
}

// Has an e-mail but no NIP, since this kind is identified by its address. ValidateCompany accepts
// the missing NIP here, yet still rejects one that is given and wrong.
TCompany RevenueRecords() {
  TCompany c;
  InitCompany(c, ckRevenueRecords);
  c.ShortName = QStringLiteral("Jan");
  c.Name = QStringLiteral("Jan Kowalski");
  c.Email = QStringLiteral("jan@example.pl");
  return c;
}

struct TCheckCase {
  // Null-terminated UTF-16, which lets the tables hold digits of other scripts and a no-break
  // space and lets QString::fromUtf16 convert them without a length.
  const char16_t* Text;
  bool Valid;
};

} // namespace

TEST(Company, KindsCodesAndCaptions) {
  EXPECT_EQ(CompanyKindCode(ckBusiness), 1);
  EXPECT_EQ(CompanyKindCode(ckRevenueRecords), 2);
  EXPECT_EQ(CompanyKindFromCode(1), ckBusiness);
  EXPECT_EQ(CompanyKindFromCode(2), ckRevenueRecords);
  // 0 and 3 lie just outside the known codes 1 and 2, and -1 is negative. Each must raise with its
  // number in the message rather than turn into some kind.
  for (int code : {0, 3, -1})
    EXPECT_EQ(TestKit::RaisedMessage([&] { CompanyKindFromCode(code); }),
              QStringLiteral("Nieznany rodzaj firmy: %1.").arg(code).toStdString());
  EXPECT_THROW(CompanyKindFromCode(3), EArgumentOutOfRangeException);

  EXPECT_EQ(CompanyKindCaption(ckBusiness), QStringLiteral("Działalność gospodarcza"));
  EXPECT_EQ(CompanyKindCaption(ckRevenueRecords),
            QStringLiteral("Ewidencja przychodów (bez rozliczeń z US)"));
  // An entry in this table replaces the built-in caption of its own kind; the other kind must keep
  // its text.
  CompanyKindCaptions[ckRevenueRecords] = QStringLiteral("Ryczałt");
  EXPECT_EQ(CompanyKindCaption(ckRevenueRecords), QStringLiteral("Ryczałt"));
  EXPECT_EQ(CompanyKindCaption(ckBusiness), QStringLiteral("Działalność gospodarcza"));
  // The table outlives this test, so the override is removed here; otherwise later tests in the
  // same process would read the replaced caption.
  CompanyKindCaptions[ckRevenueRecords].clear();
}

// The tenth digit must equal the weighted sum of the first nine modulo 11: 118 mod 11 is 8, so
// 1234563218 passes and the endings 7 and 9 fail. The check takes bare digits, so the hyphenated
// form fails here and has to be normalised first.
TEST(Company, NipChecks) {
  // 1,2,3,4,5,6,3,2,1 weigh 118, remainder 8; 1,2,3,4,5,6,0,0,2 leave remainder 10.
  const TCheckCase cases[] = {
      {u"1234563218", true},
      {u"1234563217", false},
      {u"1234563219", false},
      {u"0234563218", false},
      {u"1004563218", false},
      {u"123456321", false},
      {u"12345632180", false},
      {u"123-456-32-18", false},
      {u"", false},
      // Digits of other scripts are not digits of a NIP.
      {u"١٢٣٤٥٦٣٢١٨", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidNip(QString::fromUtf16(c.Text)), c.Valid) << QString::fromUtf16(c.Text).toStdString();
  // The weighted sum of 123456002 is 98, and 98 mod 11 is 10, which no single digit can equal.
  // Every ending from 0 to 9 must therefore fail, including 0, unlike in REGON.
  for (int last = 0; last <= 9; ++last)
    EXPECT_FALSE(IsValidNip(QStringLiteral("123456002%1").arg(last))) << last;
}

TEST(Company, RegonChecks) {
  // For 12345678 the weights 8, 9, 2, 3, 4, 5, 6, 7 give 192, and 192 mod 11 is 5, the ninth
  // digit. For 10000005 they give 8 + 35 = 43, remainder 10, so the ninth digit is 0.
  const TCheckCase cases[] = {
      {u"123456785", true},
      {u"123456784", false},
      // The remainder 10 counts as 0.
      {u"100000050", true},
      {u"100000051", false},
      {u"12345678512347", true},
      {u"12345678512346", false},
      // The fourteenth digit is right, the first nine fail their own check.
      {u"12345678012340", false},
      {u"1234567851", false},
      {u"", false},
      {u"12345678 5", false},
  };
  // The long form needs two checks to pass. In 12345678512347 the first nine digits are a valid
  // short number and the thirteen digits before the last sum to 260, remainder 7. With 0 as the
  // ninth digit the sum is 230, remainder 10, so the final 0 fits, but the short number inside is
  // wrong.
  for (const auto& c : cases)
    EXPECT_EQ(IsValidRegon(QString::fromUtf16(c.Text)), c.Valid) << QString::fromUtf16(c.Text).toStdString();
}

TEST(Company, BdoNumberAndEmailChecks) {
  // Nine digits with leading zeros are required. A shorter number is not padded, so 12345 fails
  // although 000012345 is the same value.
  EXPECT_TRUE(IsValidBdoNumber(QStringLiteral("000012345")));
  EXPECT_FALSE(IsValidBdoNumber(QStringLiteral("12345")));
  EXPECT_FALSE(IsValidBdoNumber(QStringLiteral("0000123456")));
  EXPECT_FALSE(IsValidBdoNumber(QStringLiteral("٠٠٠٠١٢٣٤٥")));

  // An ordinary space or a tab is refused while a no-break space and Polish letters pass. The
  // domain needs a dot with something after it, and there may be only one @.
  const TCheckCase emails[] = {
      {u"jan@example.pl", true},    {u"jan.kowalski@poczta.example.pl", true},
      {u"żółw@example.pl", true},   {u"a\u00A0b@example.pl", true},
      {u"jan@example", false},      {u"jan@@example.pl", false},
      {u"jan@ex@ample.pl", false},  {u"jan kowalski@example.pl", false},
      {u"jan@example.", false},     {u"@example.pl", false},
      {u"jan\t@example.pl", false}, {u"", false},
  };
  for (const auto& c : emails)
    EXPECT_EQ(IsValidEmail(QString::fromUtf16(c.Text)), c.Valid) << QString::fromUtf16(c.Text).toStdString();
  // The limit is 255 characters for the whole address. The domain with its @ has 11, so 244
  // letters in front reach exactly 255 and pass, and 245 make 256 and fail.
  const QString domain = QStringLiteral("@example.pl");
  EXPECT_TRUE(IsValidEmail(QString(255 - domain.size(), u'a') + domain));
  EXPECT_FALSE(IsValidEmail(QString(256 - domain.size(), u'a') + domain));
}

// Separators go from the number fields, but the phone keeps its leading plus. Dates lose their
// time of day, so two entries of the same day compare equal.
TEST(Company, Normalisation) {
  TCompany c = Business();
  c.ShortName = QStringLiteral("\t Firma \n");
  c.Nip = QStringLiteral(" 123-456 32 18 ");
  c.Regon = QStringLiteral(" 123-456 785 ");
  c.Bdo = QStringLiteral("000-012-345");
  c.Email = QStringLiteral("  Jan.KOWALSKI@Example.PL ");
  c.Phone = QStringLiteral(" +48 600 100 200 ");
  c.BirthDate = QDateTime(QDate(1980, 5, 6), QTime(13, 14, 15));
  c.StartDate = QDateTime(QDate(2020, 1, 2), QTime(23, 59));
  const TCompany n = NormalizeCompany(c);
  EXPECT_EQ(n.ShortName, QStringLiteral("Firma"));
  EXPECT_EQ(n.Nip, QStringLiteral("1234563218"));
  EXPECT_EQ(n.Regon, QStringLiteral("123456785"));
  EXPECT_EQ(n.Bdo, QStringLiteral("000012345"));
  EXPECT_EQ(n.Email, QStringLiteral("jan.kowalski@example.pl"));
  EXPECT_EQ(n.Phone, QStringLiteral("+48600100200"));
  EXPECT_EQ(n.BirthDate, QDateTime(QDate(1980, 5, 6), QTime(0, 0)));
  EXPECT_EQ(n.StartDate, QDateTime(QDate(2020, 1, 2), QTime(0, 0)));
  // A date that was never set has to stay invalid; cutting off the time must not turn it into a
  // real day.
  EXPECT_FALSE(NormalizeCompany(Business()).BirthDate.isValid());
  // Only a-z are lower-cased in an address.
  c.Email = QStringLiteral("ŻÓŁW@Example.pl");
  EXPECT_EQ(NormalizeCompany(c).Email, QStringLiteral("ŻÓŁw@example.pl"));

  c.Bdo = QStringLiteral("12 345");
  EXPECT_EQ(NormalizeCompany(c).Bdo, QStringLiteral("12345"));
  // The raw record is passed here, not the normalised one, and the message still shows 12345
  // without the space. ValidateCompany thus works on normalised values itself, and callers need
  // not prepare them.
  EXPECT_EQ(ValidateCompany(c).Field, cpfBdo);
  EXPECT_EQ(ValidateCompany(c).Message,
            QStringLiteral("Numer rejestrowy BDO 12345 jest niepoprawny - ma 9 cyfr (np. 000012345)."));
}

TEST(Company, IdentityNipTextAndLists) {
  // The identity of this kind is the NIP reduced to digits, so differently typed forms of one
  // number give the same identity.
  TCompany b = Business();
  b.Nip = QStringLiteral("123 456 32 18");
  EXPECT_EQ(CompanyIdentity(b), QStringLiteral("1234563218"));
  EXPECT_EQ(CompanyNipText(b), QStringLiteral("123-456-32-18"));
  // Grouping as 3-3-2-2 applies to a ten-digit number; nine digits come back unchanged, so a
  // mistyped number is shown as it was entered.
  b.Nip = QStringLiteral("123456321");
  EXPECT_EQ(CompanyNipText(b), QStringLiteral("123456321"));
  b.Nip.clear();
  EXPECT_EQ(CompanyNipText(b), QString());
  TCompany r = RevenueRecords();
  r.Email = QStringLiteral(" Jan@Example.pl");
  // The valid NIP is set on purpose: the identity of this kind must remain the lower-cased,
  // trimmed e-mail even when a NIP is present.
  r.Nip = QStringLiteral("1234563218");
  EXPECT_EQ(CompanyIdentity(r), QStringLiteral("jan@example.pl"));
  EXPECT_EQ(DigitsOnly(u"a1-2 3ź4"), QStringLiteral("1234"));

  TCompanies list;
  EXPECT_FALSE(CompanyHasId(r));
  r.Id = 7;
  b.Id = 3;
  AppendCompany(list, b);
  AppendCompany(list, r);
  // The same company is appended twice. The list does not merge duplicates, so the count is 3, and
  // the search for 7 returns the first match, index 1; an absent id gives -1.
  AppendCompany(list, r);
  EXPECT_TRUE(CompanyHasId(r));
  EXPECT_EQ(CountCompanies(list), 3);
  EXPECT_EQ(IndexOfCompany(list, 7), 1);
  EXPECT_EQ(IndexOfCompany(list, 3), 0);
  EXPECT_EQ(IndexOfCompany(list, 5), -1);
  EXPECT_TRUE(CompanyValidationFailed(MakeCompanyValidationResult(cpfName, QStringLiteral("x"))));
  EXPECT_FALSE(CompanyValidationFailed(MakeCompanyValidationResult(cpfNone, QString())));
}

TEST(Company, ChecksInOrder) {
  // Takes the record by value, so a change stays within its own case.
  const auto with = [](TCompany c, const std::function<void(TCompany&)>& change) {
    change(c);
    return ValidateCompany(c);
  };
  // Result is computed while the table is being built; the loop at the end only compares it with
  // the expected field and text.
  struct TCase {
    TCompanyValidationResult Result;
    TCompanyField Field;
    QString Message;
  };
  // One character over the 512 limit. As a second correspondence line with the first one empty, it
  // is reported as too long on its own field, so that length check comes before the complaint
  // about the missing first line.
  const QString longText513(513, u'x');
  const TCase cases[] = {
      {ValidateCompany(Business()), cpfNone, {}},
      {ValidateCompany(RevenueRecords()), cpfNone, {}},
      {with(Business(), [](TCompany& c) { c.ShortName = QStringLiteral(" \t"); }), cpfShortName,
       QStringLiteral("Podaj skróconą nazwę firmy - pokazywana na liście firm.")},
      {with(Business(),
            [](TCompany& c) {
              // Both names are wrong, and the short name must be the one reported.
              c.ShortName = QString(101, u'x');
              c.Name.clear();
            }),
       cpfShortName, QStringLiteral("Skrócona nazwa może mieć najwyżej 100 znaków.")},
      {with(Business(),
            [](TCompany& c) {
              c.Name.clear();
              c.Nip.clear();
            }),
       cpfName, QStringLiteral("Podaj pełną nazwę firmy.")},
      {with(Business(), [&](TCompany& c) { c.Name = longText513; }), cpfName,
       QStringLiteral("Nazwa może mieć najwyżej 512 znaków.")},
      // A business without NIP fails before its REGON is looked at.
      {with(Business(),
            [](TCompany& c) {
              c.Nip.clear();
              c.Regon = QStringLiteral("1");
            }),
       cpfNip, QStringLiteral("Podaj NIP - identyfikuje firmę prowadzącą działalność gospodarczą.")},
      {with(Business(), [](TCompany& c) { c.Nip = QStringLiteral("1234563217"); }), cpfNip,
       QStringLiteral("NIP 123-456-32-17 jest niepoprawny - sprawdź cyfry.")},
      {with(RevenueRecords(),
            [](TCompany& c) {
              // A NIP is optional for this kind, but a wrong one is reported before the missing
              // e-mail. Having only five digits, it appears in the message without hyphens.
              c.Nip = QStringLiteral("12345");
              c.Email.clear();
            }),
       cpfNip, QStringLiteral("NIP 12345 jest niepoprawny - sprawdź cyfry.")},
      {with(Business(),
            [](TCompany& c) {
              c.Regon = QStringLiteral("123-456-784");
              c.Bdo = QStringLiteral("1");
            }),
       cpfRegon,
       QStringLiteral(
           "REGON 123456784 jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry.")},
      // Revenue records without e-mail fail only after the NIP, REGON and register number passed.
      {with(RevenueRecords(),
            [](TCompany& c) {
              c.Email.clear();
              c.Bdo = QStringLiteral("12345");
            }),
       cpfBdo, QStringLiteral("Numer rejestrowy BDO 12345 jest niepoprawny - ma 9 cyfr (np. 000012345).")},
      {with(RevenueRecords(),
            [](TCompany& c) {
              c.Email.clear();
              c.Regon = QStringLiteral("123456785");
            }),
       cpfEmail,
       QStringLiteral("Podaj adres e-mail - identyfikuje firmę rodzaju „Ewidencja przychodów (bez "
                      "rozliczeń z US)”.")},
      {with(Business(), [](TCompany& c) { c.Email = QStringLiteral("jan@example"); }), cpfEmail,
       QStringLiteral("Adres e-mail jest niepoprawny.")},
      {with(Business(),
            [](TCompany& c) {
              c.FirstName = QString(101, u'x');
              c.LastName = QString(101, u'x');
            }),
       cpfFirstName, QStringLiteral("Imię może mieć najwyżej 100 znaków.")},
      {with(Business(),
            [](TCompany& c) {
              c.LastName = QString(101, u'x');
              // Seventeen digits are one over the limit. Spaces do not count: the later number
              // with 15 digits and 4 spaces is 19 characters long and passes.
              c.Phone = QString(17, u'1');
            }),
       cpfLastName, QStringLiteral("Nazwisko może mieć najwyżej 100 znaków.")},
      {with(Business(), [](TCompany& c) { c.Phone = QString(17, u'1'); }), cpfPhone,
       QStringLiteral("Telefon bez spacji może mieć najwyżej 16 znaków.")},
      {with(Business(), [](TCompany& c) { c.Phone = QStringLiteral("600 100 200 300 400"); }), cpfNone, {}},
      {with(Business(), [&](TCompany& c) { c.AddressLine1 = longText513; }), cpfAddressLine1,
       QStringLiteral("Linia adresu może mieć najwyżej 512 znaków.")},
      {with(Business(), [&](TCompany& c) { c.AddressLine2 = longText513; }), cpfAddressLine2,
       QStringLiteral("Linia adresu może mieć najwyżej 512 znaków.")},
      {with(Business(), [&](TCompany& c) { c.CorrAddressLine1 = longText513; }), cpfCorrAddressLine1,
       QStringLiteral("Linia adresu do korespondencji może mieć najwyżej 512 znaków.")},
      {with(Business(), [&](TCompany& c) { c.CorrAddressLine2 = longText513; }), cpfCorrAddressLine2,
       QStringLiteral("Linia adresu do korespondencji może mieć najwyżej 512 znaków.")},
      {with(Business(), [](TCompany& c) { c.CorrAddressLine2 = QStringLiteral("00-001 Warszawa"); }),
       cpfCorrAddressLine1,
       QStringLiteral("Uzupełnij pierwszą linię adresu do korespondencji (ulica i numer) albo usuń drugą.")},
      // Lengths are counted after trimming.
      {with(Business(), [](TCompany& c) { c.ShortName = QString(100, u'x') + QStringLiteral("  "); }),
       cpfNone,
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Result.Field, c.Field) << c.Message.toStdString();
    EXPECT_EQ(c.Result.Message, c.Message);
  }
}

TEST(Company, DateBounds) {
  // Fixes today as 10 March 2026 for the whole test; it has to exist before ValidateCompany is
  // called, since the upper limits of both dates are counted from it.
  TFakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(15, 30)));
  struct TCase {
    QDateTime BirthDate, StartDate;
    TCompanyField Field;
  };
  // The hour is there to show that only the day matters: a birth date at 23:00 today passes
  // although the clock stands at 15:30.
  const auto at = [](int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0)); };
  // An empty date means not given and passes. From 10 March 2026, 365 days lead to 10 March 2027
  // and 366 to 11 March, so 12 March is the first start refused.
  const TCase cases[] = {
      {at(1900, 1, 1), at(1900, 1, 1), cpfNone},
      {at(1899, 12, 31, 23), {}, cpfBirthDate},
      {at(2026, 3, 10, 23), {}, cpfNone},
      {at(2026, 3, 11), {}, cpfBirthDate},
      {{}, at(1899, 12, 31), cpfStartDate},
      // Today plus 366 days is the last valid start.
      {{}, at(2027, 3, 11, 22), cpfNone},
      {{}, at(2027, 3, 12), cpfStartDate},
  };
  for (const auto& c : cases) {
    TCompany company = Business();
    company.BirthDate = c.BirthDate;
    company.StartDate = c.StartDate;
    const TCompanyValidationResult result = ValidateCompany(company);
    EXPECT_EQ(result.Field, c.Field) << c.BirthDate.toString().toStdString() << " "
                                     << c.StartDate.toString().toStdString();
    if (c.Field == cpfBirthDate) {
      EXPECT_EQ(result.Message, QStringLiteral("Data urodzenia jest niepoprawna."));
    }
    if (c.Field == cpfStartDate) {
      EXPECT_EQ(result.Message, QStringLiteral("Data rozpoczęcia działalności jest niepoprawna (od "
                                               "1900 roku do roku naprzód)."));
    }
  }
}

} // namespace WASTRIX_TEST_UNIT
