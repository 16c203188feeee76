/*
 * Turns the values of record card lists into grid columns, cells and sentences. A column's kind
 * picks the grid helper that adds it, while a cell is written by the type of its value.
 * Throughout, something the read did not carry is kept apart from an empty or unset value.
 */
#include "uBdoRecordCardColumns.h"

#include <QStringList>

#include "uBdoRecordCardMasses.h"

// ---------------------------------------------------------------------------
// Columns

int AddBdoListColumn(TAppGridView* AView, const char16_t* ACaption, TBdoColumnKind AKind, int AWidth) {
  const QString caption = QString::fromUtf16(ACaption);
  switch (AKind) {
  case TBdoColumnKind::Mass: return AddBdoMassColumn(AView, caption, AWidth);
  case TBdoColumnKind::Date: return TAppCodeForm::AddGridDateColumn(AView, caption, AWidth);
  case TBdoColumnKind::DateTime: return TAppCodeForm::AddGridDateTimeColumn(AView, caption, AWidth);
  // Text leaves the switch for the plain string column below, which also takes a kind not listed
  // here.
  case TBdoColumnKind::Text: break;
  }
  return TAppCodeForm::AddGridColumn(AView, caption, TAppValueType::String, AWidth, false);
}

void SetBdoListCell(TAppGridView* AView, int ARow, int AColumn, const QVariant& AValue) {
  // A null value has neither date type, so an unknown mass takes the default branch and is passed
  // on as null.
  switch (AValue.typeId()) {
  case QMetaType::QDate: TAppCodeForm::SetGridDate(AView, ARow, AColumn, AValue.toDate()); break;
  case QMetaType::QDateTime: TAppCodeForm::SetGridDate(AView, ARow, AColumn, AValue.toDateTime()); break;
  default: TAppCodeForm::SetGridValue(AView, ARow, AColumn, AValue); break;
  }
}

QVariant BdoMassCell(const std::optional<double>& AMass) { return AMass ? QVariant(*AMass) : QVariant(); }

QString BdoMassText(const std::optional<double>& AMass) {
  return AMass ? FormatBdoMass(*AMass, true) : QStringLiteral("masa nieznana");
}

QString BdoFlagCell(bool AFlag, const TBdoUnread& AUnread, const char* AMember, const QString& AOn) {
  // Tested before the flag itself, whose false may just mean that it was not read.
  if (BdoNotKnown(AUnread, AMember))
    return QStringLiteral("nie wiadomo");
  return AFlag ? AOn : QString();
}

QString BdoFlagsCell(const std::vector<TBdoFlagOfCell>& AFlags) {
  QStringList set, notKnown;
  // Not known outranks set. With A set, B not set and C not read, the cell is "A, nie wiadomo: C".
  for (const TBdoFlagOfCell& flag : AFlags)
    if (flag.NotKnown)
      notKnown << flag.Name;
    else if (flag.On)
      set << flag.Name;
  if (!notKnown.isEmpty())
    set << QStringLiteral("nie wiadomo: ") + notKnown.join(QStringLiteral(", "));
  return set.join(QStringLiteral(", "));
}

QString BdoEntryDeleteQuestion(const char16_t* AName, const QString& AFirst,
                               const std::optional<double>& AMass) {
  // One arg call fills all three places in a single pass, so a "%2" inside a name stays as text.
  return QStringLiteral("Usunąć wpis „%1” (%2, %3)?")
      .arg(QString::fromUtf16(AName), AFirst, BdoMassText(AMass));
}
