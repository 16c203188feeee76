#pragma once
// Numbers and dates for people follow one set of format settings, pinned to
// the Polish defaults whatever the machine's locale. Numbers for machines
// (JSON, SQL text, files) are written in the C form by separate routines.

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

struct TFormatSettings {
  QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
  QString ShortTimeFormat = QStringLiteral("HH:mm");
  QChar DecimalSeparator = QLatin1Char(',');
  QChar ThousandSeparator = QChar(0x00A0);
};

const TFormatSettings& AppFormatSettings();

// Rounds to `decimals` places, to the nearest with ties to even on the decimal
// value as written (0.00005 at 4 places is a tie).
double RoundHalfEven(double value, int decimals);

// The value rounded to `decimals` places and written with the decimal
// separator, optionally with the group separator every three digits.
QString FormatFixed(double value, int decimals, bool grouping = false,
                    const TFormatSettings& settings = AppFormatSettings());

// Reads a number typed by a person: either separator, blanks and group
// separators ignored. Empty optional when it is not a number.
// The value written by a display pattern of the usual floating-point formatting:
// up to three sections "positive;negative;zero"; "0" a digit always shown, "#"
// a digit shown when needed, "." the decimal separator, "," anywhere before it
// groups thousands; other characters are copied as written. A negative value
// with a negative section is written without its sign by that section.
QString FormatFloatPattern(double value, QStringView pattern,
                           const TFormatSettings& settings = AppFormatSettings());

std::optional<double> ParseUserNumber(QStringView text,
                                      const TFormatSettings& settings = AppFormatSettings());

// C-form numbers for machines: a point as the decimal separator, no grouping.
QString MachineNumber(double value, int decimals);
QString MachineNumber(double value); // shortest form that reads back exactly
QString MachineNumber(long long value);
std::optional<double> ParseMachineNumber(QStringView text);
std::optional<long long> ParseMachineInteger(QStringView text);
