#pragma once
// Counted nouns in Polish.

#include <QString>
#include <QStringView>

// The form of a noun that Polish puts after a count: AOne after 1, AFew after
// a number ending in 2 to 4 but not 12 to 14 ("2 pozycje", "23 pozycje"),
// AMany after every other ("5 pozycji", "12 pozycji", "0 pozycji"). The forms
// are the sentence's own case: "pozycję, pozycje, pozycji" where the count is
// the object, "pozycja, pozycje, pozycji" where it is the subject.
QString PolishPlural(qint64 count, QStringView one, QStringView few, QStringView many);
// The count and its noun: "1 pozycję", "3 pozycje", "5 pozycji".
QString PolishCount(qint64 count, QStringView one, QStringView few, QStringView many);
