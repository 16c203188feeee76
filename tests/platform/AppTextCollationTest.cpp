/*
 * Compares the program's Polish text comparison with QCollator, used as the reference, on random
 * words and then on pairs of single characters with a tail. Both rounds run with case respected
 * and with case ignored. The UTF-8 form is held to the same results on the random words, so the
 * two forms cannot drift apart there.
 */
#include "uAppText.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>

#include <random>

namespace WASTRIX_TEST_UNIT {

namespace {

// A collator promises only the sign of its result, while ComparePolish is expected to give exactly
// -1, 0 or 1.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

} // namespace

// ComparePolish decides many comparisons without the collator: it must agree
// with the collator everywhere, including where combining marks follow, and
// so must its UTF-8 form.
TEST(AppText, ComparePolishAgreesWithTheCollator) {
  const QString alphabet = QStringLiteral("aAbBlLłŁzZźŹżŻoóeę 0-.,'_eé\u0301\u0307\u0328\x01");
  // The seed is fixed, so a pair that fails once fails again in the next run.
  std::mt19937 random(20240305);
  auto word = [&] {
    QString w;
    // Lengths run from 0 to 5, so empty words and words that are the beginning of another come up
    // too.
    const int length = int(random() % 6);
    for (int i = 0; i < length; ++i)
      w.append(alphabet[int(random() % alphabet.size())]);
    return w;
  };
  for (bool ignoreCase : {false, true}) {
    QCollator collator(QLocale(QLocale::Polish, QLocale::Poland));
    collator.setCaseSensitivity(ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    for (int n = 0; n < 20000; ++n) {
      const QString a = word(), b = word();
      const QByteArray a8 = a.toUtf8(), b8 = b.toUtf8();
      ASSERT_EQ(ComparePolish(a, b, ignoreCase, false), Sign(collator.compare(a, b)))
          << a8.constData() << " vs " << b8.constData() << " ignoring case " << ignoreCase;
      ASSERT_EQ(ComparePolishUtf8(a8, b8, ignoreCase, false), Sign(collator.compare(a, b)))
          << a8.constData() << " vs " << b8.constData() << " ignoring case " << ignoreCase;
      // The collator here respects accents, so with accents ignored the two forms can only be
      // checked against each other.
      ASSERT_EQ(ComparePolishUtf8(a8, b8, ignoreCase, true), ComparePolish(a, b, ignoreCase, true))
          << a8.constData() << " vs " << b8.constData() << " ignoring case " << ignoreCase;
    }
    // Every pair of plain characters, with later letters in the opposite order.
    QString plain = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    for (char16_t c = 0x20; c < 0x7F; ++c)
      plain.append(QChar(c));
    for (QChar x : plain)
      for (QChar y : plain)
        for (const char* tail : {"az", "za"}) {
          // The tails pull in opposite directions in turn. "Aa" against "az" must be decided by
          // the second letters, although "A" and "a" differ in case before them, so an early
          // answer from the first character alone would be caught.
          const QString a = QString(x) + QLatin1Char(tail[0]), b = QString(y) + QLatin1Char(tail[1]);
          ASSERT_EQ(ComparePolish(a, b, ignoreCase, false), Sign(collator.compare(a, b)))
              << a.toStdString() << " vs " << b.toStdString() << " ignoring case " << ignoreCase;
        }
  }
}

} // namespace WASTRIX_TEST_UNIT
