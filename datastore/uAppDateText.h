#pragma once
// Dates and date-times as shown in lists, messages and confirmations. A null
// value stands for "no date" and gives an empty text.

#include "uAppFormat.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// The short date; empty for a null value and for the zero day (30.12.1899),
// whose whole-day part is 0.
QString DateText(const QDateTime& value, const TFormatSettings& settings = AppFormatSettings());
QString DateText(const QDate& value, const TFormatSettings& settings = AppFormatSettings());

// The short date, a blank and the short time; empty only for a null value.
QString DateTimeText(const QDateTime& value, const TFormatSettings& settings = AppFormatSettings());
