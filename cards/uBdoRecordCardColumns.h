#pragma once
// The columns of the record card lists: what a column holds, its cells, the
// masses as cells and in sentences, and the columns of treated waste.

#include "uAppGrid.h"
#include "uBdo.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// ---------------------------------------------------------------------------
// Columns

// What a list column holds: its values' type and format.
enum class TBdoColumnKind { Text, Mass, Date, DateTime };

// A column of a list and its value of a row's record T (with ATail, what
// else the value depends on).
template <typename T, typename... ATail> struct TBdoListColumn {
  const char16_t* Caption = nullptr;
  TBdoColumnKind Kind = TBdoColumnKind::Text;
  int Width = 100;
  std::function<QVariant(const T&, ATail...)> Value{};
};

// The column of its kind added to AView; its logical number.
int AddBdoListColumn(TAppGridView* AView, const char16_t* ACaption, TBdoColumnKind AKind, int AWidth);
// A cell of a list: a date or a time as a date cell (null when not valid),
// any other value as it stands.
void SetBdoListCell(TAppGridView* AView, int ARow, int AColumn, const QVariant& AValue);
// A mass as a cell's value: null when not known.
QVariant BdoMassCell(const std::optional<double>& AMass);
// The value of a column of a record's mass AMass.
template <typename T> std::function<QVariant(const T&)> BdoMassValue(std::optional<double> T::*AMass) {
  return [AMass](const T& ARecord) { return BdoMassCell(ARecord.*AMass); };
}
// A mass in a sentence: "0,5000 Mg", or "masa nieznana".
QString BdoMassText(const std::optional<double>& AMass);

// A flag as a cell: AOn where it is set, empty where it is not, and "nie
// wiadomo" where the read did not carry it (never blank, as a flag not set).
QString BdoFlagCell(bool AFlag, const TBdoUnread& AUnread, const char* AMember, const QString& AOn);
// One of a record's flags in a cell of them all.
struct TBdoFlagOfCell {
  QString Name;
  bool On = false;
  bool NotKnown = false; // the read did not carry it
};
// The flags of a record as a cell: the names of those set, then "nie wiadomo:"
// and the names of those the read did not carry.
QString BdoFlagsCell(const std::vector<TBdoFlagOfCell>& AFlags);

// The columns of a tab of treated waste: the kind of treatment, the process,
// the mass, the day (ADate, a column of ADateKind) and the installation.
template <typename T>
std::vector<TBdoListColumn<T>> BdoTreatmentColumns(QDateTime T::*ADate, TBdoColumnKind ADateKind) {
  return {{.Caption = u"Rodzaj przetwarzania",
           .Width = 230,
           .Value = [](const T& AEntry) { return TreatmentKindName(AEntry.Kind); }},
          {.Caption = u"Proces", .Width = 220, .Value = &T::WasteProcessText},
          {.Caption = u"Masa [Mg]", .Kind = TBdoColumnKind::Mass, .Value = BdoMassValue(&T::WasteMass)},
          {.Caption = u"Data przetworzenia", .Kind = ADateKind, .Width = 110, .Value = ADate},
          {.Caption = u"Instalacja", .Width = 200, .Value = &T::InstallationName}};
}

// The question before an entry's delete: "Usunąć wpis „Przekazane odpady”
// (KPO/1, 0,5000 Mg)?" with AName, AFirst and the mass.
QString BdoEntryDeleteQuestion(const char16_t* AName, const QString& AFirst,
                               const std::optional<double>& AMass);
