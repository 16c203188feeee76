#pragma once
// Text rules shared by every unit: trimming, a-z casing of codes, Polish
// accents and Polish comparison.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUtf8StringView>

// Removes leading and trailing characters of code 32 and below.
QString TrimText(QStringView text);
QString TrimLeftText(QStringView text);
QString TrimRightText(QStringView text);

// Upper- or lower-cases the letters a to z only (register codes, identifiers,
// vehicle numbers); every other character stays as it is.
QString UpperAZ(QStringView text);
QString LowerAZ(QStringView text);

// Replaces each of "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ" by the letter at the same position of
// "acelnoszzACELNOSZZ".
QString RemovePolishAccents(QStringView text);

// Polish comparison (pl-PL collation): below 0, 0 or above 0. Ignoring accents
// strips the Polish letters first and then every non-spacing mark.
int ComparePolish(QStringView a, QStringView b, bool ignoreCase, bool ignoreAccents);
// The same for UTF-8 texts (SQLite's collations), without a copy per call.
int ComparePolishUtf8(QUtf8StringView a, QUtf8StringView b, bool ignoreCase, bool ignoreAccents);

// Upper- and lower-casing by the Polish locale (all letters).
QString PolishUpper(const QString& text);
QString PolishLower(const QString& text);

// Equality without regard to case, as names and logins are compared.
bool SameText(QStringView a, QStringView b);

// Names sorted without regard to case, a name that differs from an earlier one
// only in case left out (lists of servers and databases).
QStringList SortedDistinctNames(QStringList names);

// The text ended by one full stop: a name such as "Firma sp. z o.o." at the
// end of a sentence gets no second one.
QString Sentence(const QString& text);

// Characters that end a line or steer how a text is shown (control
// characters, line and paragraph separators, bidirectional controls).
bool IsControlCharacter(char32_t c);
// The text on one line: each control character written as an escape ("\r",
// "\n", "\t", "\x1B", "\u2028"); everything else as it is.
QString OneLineText(QStringView text);
// A text that came from outside (a server's message, a value it sent) as the
// program shows and logs it: each run of control characters one blank,
// trimmed, and cut after `maxLength` characters, never inside a character.
QString OutsideText(QStringView text, qsizetype maxLength = 500);
