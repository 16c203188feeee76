/*
 * Plays a user working on one list window and checks between actions that the list shows what its
 * records call for. TWalk owns the records and a TWalkForm that displays them, and draws its
 * decisions from a TGridWalkChoices. Act sends the mouse and key events of one action and updates
 * a small model of grouping, sort, search text and closed groups. Check then builds the expected
 * rows from that model and compares them with the view. The first mismatch ends the walk and is
 * returned with the actions noted up to then.
 */
#include "GridWalk.h"

#include "GridUserKit.h"
#include "uAppCheckList.h"
#include "uAppCodeForm.h"
#include "uAppGridGrouping.h"
#include "uAppGridLayout.h"
#include "uAppGridSearch.h"
#include "uAppSettings.h"
#include "uAppText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace {

// The values double as the grid's column indexes, so they must follow the order in which TWalkForm
// adds its columns. They are also the numbers in the trail and the fault texts: "column 6" is
// cAmount, captioned Kwota. cCount stays last, because the loops over the columns run up to it.
enum TColumn {
  cNr,
  cName,
  cCommune,
  cCards,
  cYear,
  cMass,
  cAmount,
  cReceived,
  cCreated,
  cActive,
  cNotes,
  cCount
};

// The position in this list is also the entry number in the window's filter: Fill looks a record's
// commune up here and asks the filter about that index, and TickFilter clicks the entry with the
// same number.
const QStringList Communes{QStringLiteral("Kraków"), QStringLiteral("Gdańsk"), QStringLiteral("Łódź"),
                           QStringLiteral("Wrocław")};
// Pairs that differ in case alone, Polish letters and an empty name: the values where sorting and
// grouping of text have to decide what is equal and what comes first.
const QStringList Names{QStringLiteral("Abc"),
                        QStringLiteral("abc"),
                        QStringLiteral("Żuraw"),
                        QStringLiteral("żuraw"),
                        QStringLiteral("Łoś"),
                        QStringLiteral("Ćma"),
                        QString(),
                        QStringLiteral("Zebra")};
// The empty note gives the text comparison a blank to place, and the two notes on "pilne" share a
// beginning in different case, so one search can find both.
const QStringList Notes{QString(), QStringLiteral("Pilne"), QStringLiteral("pilne do odbioru"),
                        QStringLiteral("Brak uwag")};
// Search texts with an edge each: "ŁÓ" has to find "Łódź" despite the case, " pil " has to be
// trimmed before it finds "Pilne", "0,1" finds a mass of 0.125 written as 0,1250, and "zzz" occurs
// in no value, which leaves the list empty.
const QStringList Fragments{QStringLiteral("a"),   QStringLiteral("kr"),    QStringLiteral("ŁÓ"),
                            QStringLiteral("0,1"), QStringLiteral("2026"),  QStringLiteral("05."),
                            QStringLiteral("zzz"), QStringLiteral(" pil "), QStringLiteral("12:")};
// The summed columns.
constexpr int Summed[] = {cCards, cMass, cAmount};

// One record as the walk knows it. A missing Cards or Mass is kept apart from zero: it gives an
// empty cell, sorts before every number and forms a group of its own, yet adds nothing to a sum. A
// date is missing when its QDateTime is invalid.
struct TRecord {
  int Id = 0;
  QString Name;
  QString Commune;
  std::optional<int> Cards;
  int Year = 2025;
  std::optional<double> Mass;
  double Amount = 0;
  QDateTime Received; // with the time of day the register gives
  QDateTime Created;
  bool Active = false;
  QString Note;
};

// A list window as the program's are built: a filter and a search above the
// list, a refresh button below; the rows come from the records it is given.
class TWalkForm : public TAppCodeForm {
public:
  // Keeps the pointer to the vector and not to its elements, so the owner may add, erase or
  // reallocate records between two calls of Fill. The vector itself has to live as long as the
  // window.
  explicit TWalkForm(const std::vector<TRecord>* records)
      : TAppCodeForm(nullptr, QStringLiteral("Lista próbna"), QString()), FRecords(records) {
    TAppLayoutGroup* row = AddPanel(Body(), ldHorizontal);
    Filter = new TAppCheckFilter(this, row, QStringLiteral("Gmina:"), Communes, 220);
    Filter->OnChange = [this](TAppCheckFilter*) { Fill(); };
    // AddGrid sets View, so the search box, which is handed the view, can be created only after
    // it, although it sits in the row above the list.
    Grid = AddGrid(Body(), View, 320);
    Search = new TAppGridSearch(this, row, {View}, 160);
    // From here the order of the calls fixes the column numbers, and Write addresses the cells by
    // TColumn. A column inserted in the middle needs its enum value in the same place. This first
    // one, Nr, starts hidden; ResetLayout counts on that.
    AddGridColumn(View, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
    AddGridColumn(View, QStringLiteral("Nazwa"), TAppValueType::String, 90, false);
    AddGridColumn(View, QStringLiteral("Gmina"), TAppValueType::String, 90, false);
    AddGridColumn(View, QStringLiteral("Liczba kart"), TAppValueType::Integer, 60, false);
    AddGridColumn(View, QStringLiteral("Rok"), TAppValueType::Integer, 50, false);
    SetGridColumnFormat(View,
                        AddGridColumn(View, QStringLiteral("Masa [Mg]"), TAppValueType::Float, 80, false),
                        QStringLiteral("0.0000"));
    AddGridColumn(View, QStringLiteral("Kwota"), TAppValueType::Currency, 80, false);
    AddGridDateColumn(View, QStringLiteral("Data odbioru"), 90);
    AddGridDateTimeColumn(View, QStringLiteral("Utworzono"), 110);
    AddGridColumn(View, QStringLiteral("Aktywna"), TAppValueType::Boolean, 50, false);
    const int notes = AddGridColumn(View, QStringLiteral("Uwagi"), TAppValueType::String, 0, false);
    // The column is edited as a copy, so the change takes effect only through ChangeColumn.
    TAppGridColumn memo = View->Data()->Column(notes);
    memo.Editor = TAppColumnEditor::Memo;
    View->Data()->ChangeColumn(notes, memo);
    Refresh = AddFooterButton(
        QStringLiteral("Odśwież"), aiRefresh,
        [this] {
          // The records change first and the list is filled afterwards. In the other order the
          // list would show the old records, and Shown could hold indexes past the end of a
          // shortened vector.
          if (OnRefresh)
            OnRefresh();
          Fill();
        },
        0);
    AfterConstruction();
    // OnRefresh is still unset here, so the first fill shows the records exactly as they were
    // passed in.
    Fill();
  }

  // Rebuilds Shown from the filter and then writes each row from it. With the filter letting
  // through records 0, 2 and 5, Shown is {0, 2, 5} and grid record 1 displays record 2. Shown has
  // to be complete before Write runs, since Write finds its record through it.
  void Fill() {
    Shown.clear();
    for (std::size_t i = 0; i < FRecords->size(); ++i)
      if (Filter->Checked(static_cast<int>(Communes.indexOf((*FRecords)[i].Commune))))
        Shown.push_back(static_cast<int>(i));
    // The row count and the cells change together between BeginUpdate and EndUpdate; in between,
    // the rows are only partly written.
    View->BeginUpdate();
    SetGridRowCount(View, static_cast<int>(Shown.size()));
    for (int row = 0; row < static_cast<int>(Shown.size()); ++row)
      Write(row);
    View->EndUpdate();
  }

  void Write(int row) {
    const TRecord& r = (*FRecords)[static_cast<std::size_t>(Shown[static_cast<std::size_t>(row)])];
    // An absent value becomes an invalid QVariant, so the cell is empty and does not read as 0.
    // Both branches are spelled as QVariant to give the conditional one type.
    const auto optional = [](const auto& value) { return value ? QVariant(*value) : QVariant(); };
    SetGridValue(View, row, cNr, r.Id);
    SetGridValue(View, row, cName, r.Name);
    SetGridValue(View, row, cCommune, r.Commune);
    SetGridValue(View, row, cCards, optional(r.Cards));
    SetGridValue(View, row, cYear, r.Year);
    SetGridValue(View, row, cMass, optional(r.Mass));
    SetGridValue(View, row, cAmount, r.Amount);
    SetGridDate(View, row, cReceived, r.Received);
    SetGridDate(View, row, cCreated, r.Created);
    SetGridValue(View, row, cActive, r.Active);
    SetGridValue(View, row, cNotes, r.Note);
  }

  TAppCheckFilter* Filter = nullptr;
  TAppGridSearch* Search = nullptr;
  TAppGrid* Grid = nullptr;
  TAppGridView* View = nullptr;
  QPushButton* Refresh = nullptr;
  std::function<void()> OnRefresh;
  // Rewritten by each Fill. The walk reads it as well, and that is how the effect of the filter
  // reaches the expected rows.
  std::vector<int> Shown; // the record behind each row of the list

private:
  const std::vector<TRecord>* FRecords;
};

// One row the list should show.
struct TExpectedRow {
  // Compared with the view row of the same index. Record and Records hold the grid's record
  // numbers, which lead to the walk's records through Shown; group rows carry -1 as Record.
  TAppGridRowKind Kind;
  int Level;
  int Record;   // data rows
  QString Path; // group rows and footers: the group's values from the outermost
  QString Caption;
  bool Expanded = true;
  std::vector<int> Records; // group rows and footers: the group's records
};

// A snapshot of what a window should remember when it is closed. Columns holds column numbers in
// their order on screen, while Visible is indexed by the column number itself, so moving a column
// changes the first and leaves the second alone.
struct TLayout {
  std::vector<int> Grouping;
  int SortColumn = -1;
  Qt::SortOrder Order = Qt::AscendingOrder;
  std::vector<int> Columns;
  std::vector<bool> Visible;
  bool operator==(const TLayout&) const = default;
};

std::string Text(const QString& text) { return text.toStdString(); }

// Writes the values with commas and no spaces, {2,4} as "2,4"; an empty vector gives an empty
// text.
template <class T> std::string Join(const std::vector<T>& values) {
  std::ostringstream out;
  for (std::size_t i = 0; i < values.size(); ++i)
    out << (i ? "," : "") << values[i];
  return out.str();
}

// A sum as the list writes it ("1 234,5000"), read back.
std::optional<double> ReadNumber(QString text) {
  text.remove(QChar(0x00A0)).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
  if (text.isEmpty())
    return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}

// Counts the digits after the comma, which tells CheckSum how far the shown sum may be rounded. "1
// 234,5000" has ten characters with the comma at index 5, so 10 - 5 - 1 = 4; without a comma the
// answer is 0.
int Decimals(const QString& text) {
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  return comma < 0 ? 0 : static_cast<int>(text.size() - comma - 1);
}

class TWalk {
public:
  // Holds the choices by reference, so they must outlive the walk.
  explicit TWalk(TGridWalkChoices& choices) : FChoices(choices) {}

  // Starts with 0 to 12 records and checks the freshly opened window before the first action, so a
  // fault there is not blamed on one. Ends after the given steps, at the first fault, or once the
  // choices are exhausted. An empty result means that no check failed.
  std::string Run(int steps) {
    TAppGridGrouping::Initialize();
    const int count = static_cast<int>(Pick(13));
    for (int i = 0; i < count; ++i)
      FRecords.push_back(NewRecord());
    Open();
    Check();
    for (int step = 0; step < steps && FFault.empty() && !FChoices.Exhausted(); ++step) {
      Act();
      // Lets posted events run before the check, so work the window has put off is not mistaken
      // for a wrong result.
      QApplication::processEvents();
      if (FFault.empty())
        Check();
    }
    // The window goes away on a fault too, and the deferred deletions are then carried out, so
    // nothing of it is left for a later walk in the same process.
    FForm.reset();
    GridUser::ForgetDrags();
    if (FFault.empty())
      return std::string();
    std::ostringstream out;
    out << FFault << "\nafter:";
    for (const std::string& action : FTrail)
      out << "\n  " << action;
    return out.str();
  }

private:
  // Returns a number from 0 to count - 1. With a single possibility no choice is used up, so
  // adding a Pick with one outcome does not shift the choices that follow.
  unsigned Pick(unsigned count) { return count <= 1 ? 0 : FChoices.Pick(count); }
  // The list must not be empty: Pick(0) gives 0 and index 0 would be out of range. The result
  // refers into the list, so callers copy it before they change the list.
  template <class T> const T& PickOf(const std::vector<T>& values) {
    return values[Pick(static_cast<unsigned>(values.size()))];
  }

  // Keeps the first fault. Several checks go on after a failure, and what they report later may be
  // mere consequence.
  void Fail(const std::string& what) {
    if (FFault.empty())
      FFault = what;
  }

  TRecord NewRecord() {
    // In Central European time the clocks jump from 2:00 to 3:00 on 29 March 2026, so 2:30 on that
    // day is a local time that does not exist.
    static const QDate days[] = {QDate(2026, 3, 29), QDate(2026, 5, 4), QDate(2026, 5, 5)};
    static const QTime times[] = {QTime(0, 0), QTime(2, 30), QTime(8, 15), QTime(12, 0), QTime(23, 59)};
    TRecord r;
    // Ids go on counting through the whole walk, so a record replaced or added later does not
    // repeat an earlier Nr.
    r.Id = ++FLastId;
    r.Name = Names[static_cast<int>(Pick(static_cast<unsigned>(Names.size())))];
    r.Commune = Communes[static_cast<int>(Pick(static_cast<unsigned>(Communes.size())))];
    if (Pick(4) != 0)
      r.Cards = static_cast<int>(Pick(6));
    r.Year = 2024 + static_cast<int>(Pick(3));
    // Masses run from -0.25 to 2.0 in steps of 0.125: a pick of 0 gives (0 - 2) * 0.125 = -0.25
    // and 18 gives 2.0. Like the quarters used for Amount, these are exact in binary, so equal
    // values compare equal and the sums carry no rounding error of their own.
    if (Pick(5) != 0)
      r.Mass = (static_cast<int>(Pick(19)) - 2) * 0.125;
    r.Amount = Pick(401) * 0.25;
    if (Pick(5) != 0)
      r.Received = QDateTime(days[Pick(3)], times[Pick(5)]);
    if (Pick(5) != 0)
      r.Created =
          QDateTime(QDate(2026, 5, 4 + static_cast<int>(Pick(2))), QTime(static_cast<int>(Pick(3)) * 6, 0));
    r.Active = Pick(2) == 1;
    r.Note = Notes[static_cast<int>(Pick(static_cast<unsigned>(Notes.size())))];
    return r;
  }

  // Opens a window on the current records. The model's grouping and sort stay as they are, because
  // the window is expected to restore them; closed groups and search text are forgotten, because a
  // new window starts with open groups and an empty box.
  void Open() {
    FForm = std::make_unique<TWalkForm>(&FRecords);
    // The walk starts from the built layout, whatever an earlier one stored.
    if (FTrail.empty())
      AppSettings::DeleteKey(QString::fromLatin1(AppSettings::ProgramRoot) + QLatin1Char('\\') +
                             TAppGridLayout::WindowKey(FForm.get()));
    // Set after construction, so the records change on a click of the refresh button and not while
    // the window is being built.
    FForm->OnRefresh = [this] { ChangeRecords(); };
    FForm->resize(900, 520);
    FForm->show();
    QApplication::processEvents();
    FCollapsed.clear();
    FNeedle.clear();
  }

  TAppGridView* View() const { return FForm->View; }
  TAppGridData* Data() const { return FForm->View->Data(); }

  // Reads the layout from the view and not from the model, so that Reopen can compare one window
  // with the next.
  TLayout Layout() const {
    TLayout layout;
    layout.Grouping = View()->Grouping();
    layout.SortColumn = View()->Rows()->SortColumn();
    layout.Order = View()->Rows()->SortOrder();
    layout.Columns = View()->ColumnOrder();
    for (int c = 0; c < cCount; ++c)
      layout.Visible.push_back(View()->IsColumnVisible(c));
    return layout;
  }

  // In the order on screen, and without the hidden ones: the columns whose headers a user could
  // reach.
  std::vector<int> VisibleColumns() const {
    std::vector<int> columns;
    for (int c : View()->ColumnOrder())
      if (View()->IsColumnVisible(c))
        columns.push_back(c);
    return columns;
  }

  // ---- the model of the walk ----

  const TRecord& RecordOf(int row) const {
    // Two steps of indexing: the grid's record number selects an entry of Shown, and that entry is
    // the index into FRecords. A row number of the view must not be passed here, since group rows
    // and sorting shift it.
    return FRecords[static_cast<std::size_t>(FForm->Shown[static_cast<std::size_t>(row)])];
  }

  // Empty text is settled before the language comparison: two empty texts are equal, and an empty
  // one comes before any other.
  static int CompareText(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
      return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    return ComparePolish(a, b, true, false);
  }
  // A missing value equals another missing one and comes before any present one, so absent cards
  // sort ahead of 0 cards and are not grouped with them.
  template <class T> static int CompareOptional(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a || !b)
      return bool(a) == bool(b) ? 0 : (!a ? -1 : 1);
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
  }
  static std::optional<QDate> DayOf(const QDateTime& when) {
    return when.isValid() ? std::optional<QDate>(when.date()) : std::nullopt;
  }
  static std::optional<qint64> MomentOf(const QDateTime& when) {
    return when.isValid() ? std::optional<qint64>(when.toMSecsSinceEpoch()) : std::nullopt;
  }

  // A date column keeps the date alone: records of one day are one group.
  static int Compare(const TRecord& a, const TRecord& b, int column) {
    // Zero means the same group as well as the same sort position, so each column must be compared
    // at the precision the grid keeps. Received at 8:15 and at 23:59 on 4 May are equal here;
    // Created at 6:00 and at 12:00 are not.
    switch (column) {
    case cNr: return CompareOptional<int>(a.Id, b.Id);
    case cName: return CompareText(a.Name, b.Name);
    case cCommune: return CompareText(a.Commune, b.Commune);
    case cCards: return CompareOptional(a.Cards, b.Cards);
    case cYear: return CompareOptional<int>(a.Year, b.Year);
    case cMass: return CompareOptional(a.Mass, b.Mass);
    case cAmount: return CompareOptional<double>(a.Amount, b.Amount);
    case cReceived: return CompareOptional(DayOf(a.Received), DayOf(b.Received));
    case cCreated: return CompareOptional(MomentOf(a.Created), MomentOf(b.Created));
    case cActive: return CompareOptional<int>(a.Active, b.Active);
    case cNotes: return CompareText(a.Note, b.Note);
    }
    return 0;
  }

  // Models the search: a record stays if one visible column shows the needle, regardless of case.
  // FNeedle is already lower-case, so only the cell is converted. Hidden columns do not count, so
  // hiding or showing a column during a search can change the rows. The boolean column is left
  // out.
  bool Matches(int row) const {
    if (FNeedle.isEmpty())
      return true;
    for (int c = 0; c < cCount; ++c)
      if (c != cActive && View()->IsColumnVisible(c) &&
          Data()->DisplayText(row, c).toLower().contains(FNeedle))
        return true;
    return false;
  }

  // The text expected on a group row, such as "Aktywna: Tak". The boolean column gets its word
  // from the record; the other columns use the text of the cell.
  QString Caption(int row, int column) const {
    QString value = Data()->DisplayText(row, column);
    if (column == cActive)
      value = RecordOf(row).Active ? QStringLiteral("Tak") : QStringLiteral("Nie");
    return Data()->Column(column).Caption + QStringLiteral(": ") + value;
  }

  std::vector<int> ShownRows() const {
    std::vector<int> rows;
    for (int row = 0; row < Data()->RecordCount(); ++row)
      if (Matches(row))
        rows.push_back(row);
    // Grouping columns come first and always ascend; the sort order applies to the sort column
    // alone, within the innermost groups. Descending tests c > 0 instead of negating c < 0, so
    // equal records still compare as equivalent and the stable sort keeps them in record order
    // both ways.
    std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
      for (int column : FGrouping)
        if (const int c = Compare(RecordOf(a), RecordOf(b), column))
          return c < 0;
      if (FSortColumn >= 0)
        if (const int c = Compare(RecordOf(a), RecordOf(b), FSortColumn))
          return FOrder == Qt::AscendingOrder ? c < 0 : c > 0;
      return false;
    });
    return rows;
  }

  void Expect(std::vector<TExpectedRow>& out, const std::vector<int>& rows, std::size_t first,
              std::size_t end, int level, const QString& path, bool footers) const {
    // Past the last grouping level the range holds plain data rows. Without grouping this is true
    // at once, and the result is simply the sorted rows.
    if (level == static_cast<int>(FGrouping.size())) {
      for (std::size_t i = first; i < end; ++i)
        out.push_back({TAppGridRowKind::Data, level, rows[i], QString(), QString(), true, {}});
      return;
    }
    const int column = FGrouping[static_cast<std::size_t>(level)];
    // Cuts the range into runs of equal values. This works because ShownRows has sorted by the
    // same Compare, which puts the members of a group next to each other. Keys 1,1,2 give the runs
    // [0,2) and [2,3).
    for (std::size_t start = first; start < end;) {
      std::size_t stop = start + 1;
      while (stop < end && Compare(RecordOf(rows[start]), RecordOf(rows[stop]), column) == 0)
        ++stop;
      TExpectedRow group{TAppGridRowKind::Group, level, -1, path, Caption(rows[start], column), true, {}};
      // The group's values from the outermost level, each with its column.
      group.Path = path + QStringLiteral("/%1=").arg(column) + KeyOf(RecordOf(rows[start]), column);
      // Grouped by commune and then year, the path reads "/2=kraków/4=2025". It names the group by
      // its values and not its row number, so a closed group is recognised after sorting,
      // searching or refreshing has moved it.
      group.Expanded = !FCollapsed.count(group.Path);
      group.Records.assign(rows.begin() + static_cast<std::ptrdiff_t>(start),
                           rows.begin() + static_cast<std::ptrdiff_t>(stop));
      out.push_back(group);
      // A closed group contributes its own row and nothing else: neither its contents nor a
      // footer. Its Records are filled all the same.
      if (group.Expanded) {
        Expect(out, rows, start, stop, level + 1, group.Path, footers);
        if (footers) {
          TExpectedRow footer = group;
          footer.Kind = TAppGridRowKind::GroupFooter;
          out.push_back(footer);
        }
      }
      start = stop;
    }
  }

  // Turns a value into the part of the path that identifies its group. Text is lower-cased so that
  // "Abc" and "abc" give one key, whichever of them comes first in the group. A missing number or
  // date gives "-", distinct from "0", and 17 significant digits keep different doubles apart.
  static QString KeyOf(const TRecord& r, int column) {
    const auto number = [](const auto& value) {
      return value ? QString::number(static_cast<double>(*value), 'g', 17) : QStringLiteral("-");
    };
    switch (column) {
    case cNr: return QString::number(r.Id);
    case cName: return r.Name.toLower();
    case cCommune: return r.Commune.toLower();
    case cCards: return number(r.Cards);
    case cYear: return QString::number(r.Year);
    case cMass: return number(r.Mass);
    case cAmount: return QString::number(r.Amount, 'g', 17);
    case cReceived:
      return r.Received.isValid() ? r.Received.date().toString(Qt::ISODate) : QStringLiteral("-");
    case cCreated:
      return r.Created.isValid() ? QString::number(r.Created.toMSecsSinceEpoch()) : QStringLiteral("-");
    case cActive: return r.Active ? QStringLiteral("1") : QStringLiteral("0");
    case cNotes: return r.Note.toLower();
    }
    return QString();
  }

  // Meant for the columns in Summed; any column other than cCards and cMass adds up Amount.
  // Missing values count as 0.
  double SumOf(const std::vector<int>& rows, int column) const {
    double sum = 0;
    for (int row : rows) {
      const TRecord& r = RecordOf(row);
      sum += column == cCards ? r.Cards.value_or(0) : column == cMass ? r.Mass.value_or(0) : r.Amount;
    }
    return sum;
  }

  void CheckSum(const QString& shown, double expected, const std::string& where) {
    const auto value = ReadNumber(shown);
    // Allows half a unit of the last digit shown: with two decimals 0.125 may appear as 0,13, a
    // difference of 0.005. The extra 1e-9 absorbs the error of the floating-point subtraction at
    // that very limit. An empty footer fails even when the expected sum is 0.
    const double tolerance = 0.5 * std::pow(10.0, -Decimals(shown)) + 1e-9;
    if (!value || std::fabs(*value - expected) > tolerance)
      Fail(where + ": shows \"" + Text(shown) + "\", the records add up to " + std::to_string(expected));
  }

  // Goes from the general to the particular, since each stage relies on the one before: grouping
  // and sort first, then the number of rows, then row by row. Finally no two groups under the same
  // parent may have the same caption, and the list's footer must add up the rows that pass filter
  // and search, including those inside closed groups.
  void Check() {
    const TAppGridRows* rows = View()->Rows();
    if (View()->Grouping() != FGrouping)
      return Fail("grouped by " + Join(View()->Grouping()) + ", expected " + Join(FGrouping));
    if (rows->SortColumn() != FSortColumn || (FSortColumn >= 0 && rows->SortOrder() != FOrder))
      return Fail("sorted by " + std::to_string(rows->SortColumn()) + ", expected " +
                  std::to_string(FSortColumn));
    const std::vector<int> shown = ShownRows();
    const bool footers = View()->GroupFooters != TAppGroupFooters::Invisible;
    // The expected rows stay in place after the check, because ToggleGroup looks up the group
    // behind a view row in them.
    FExpected.clear();
    Expect(FExpected, shown, 0, shown.size(), 0, QString(), footers);
    // The loop below indexes FExpected by view row, so the counts must agree before it starts.
    if (rows->RowCount() != static_cast<int>(FExpected.size()))
      return Fail("the list shows " + std::to_string(rows->RowCount()) + " rows, expected " +
                  std::to_string(FExpected.size()));
    for (int r = 0; r < rows->RowCount(); ++r) {
      const TExpectedRow& e = FExpected[static_cast<std::size_t>(r)];
      const std::string at = "row " + std::to_string(r);
      if (rows->RowKind(r) != e.Kind || rows->RowLevel(r) != e.Level)
        return Fail(at + ": another kind of row or level");
      if (e.Kind == TAppGridRowKind::Data) {
        if (rows->RowRecord(r) != e.Record)
          return Fail(at + ": record " + std::to_string(rows->RowRecord(r)) + ", expected " +
                      std::to_string(e.Record));
        continue;
      }
      if (e.Kind == TAppGridRowKind::Group) {
        if (rows->GroupRowText(r) != e.Caption)
          return Fail(at + ": captioned \"" + Text(rows->GroupRowText(r)) + "\", expected \"" +
                      Text(e.Caption) + "\"");
        if (rows->IsExpanded(r) != e.Expanded)
          return Fail(at + " (" + Text(e.Caption) + "): " + (e.Expanded ? "closed" : "open") +
                      ", expected otherwise");
        continue;
      }
      for (int column : Summed)
        CheckSum(rows->index(r, column).data().toString(), SumOf(e.Records, column),
                 at + " (the footer of " + Text(e.Caption) + "), column " + std::to_string(column));
    }
    // Two groups side by side never read the same.
    for (std::size_t i = 0; i < FExpected.size(); ++i)
      for (std::size_t j = i + 1; j < FExpected.size(); ++j)
        if (FExpected[i].Kind == TAppGridRowKind::Group && FExpected[j].Kind == TAppGridRowKind::Group &&
            FExpected[i].Level == FExpected[j].Level &&
            FExpected[i].Path.section(QLatin1Char('/'), 0, -2) ==
                FExpected[j].Path.section(QLatin1Char('/'), 0, -2) &&
            FExpected[i].Caption == FExpected[j].Caption)
          return Fail("two groups side by side captioned \"" + Text(FExpected[i].Caption) + "\"");
    for (int column : Summed)
      CheckSum(FForm->Grid->Footer()->Text(column), SumOf(shown, column),
               "the list's footer, column " + std::to_string(column));
  }

  // ---- actions ----

  void Note(const std::string& action) { FTrail.push_back(action); }

  void Act() {
    // Grouping, sorting, searching and toggling own two numbers each and so come up twice as often
    // as the others. An action that finds nothing to work on returns without a note, and the step
    // still counts.
    switch (Pick(17)) {
    case 0:
    case 1: return GroupByHeader();
    case 2: return Ungroup();
    case 3: return MoveGroupToLast();
    case 4:
    case 5: return SortByHeader();
    case 6: return MoveColumn();
    case 7:
    case 8: return TypeSearch();
    case 9: return ClearSearch();
    case 10:
    case 11: return ToggleGroup();
    case 12: return TickFilter();
    case 13: return RefreshRows();
    case 14: return HideOrShowColumn();
    case 15: return Reopen();
    default: return ResetLayout();
    }
  }

  void GroupByHeader() {
    std::vector<int> candidates;
    for (int c : VisibleColumns())
      if (std::find(FGrouping.begin(), FGrouping.end(), c) == FGrouping.end())
        candidates.push_back(c);
    // Stops at three levels. Columns already grouped are not candidates, so a column cannot enter
    // FGrouping twice.
    if (FGrouping.size() >= 3 || candidates.empty())
      return;
    const int column = PickOf(candidates);
    Note("drag the header of column " + std::to_string(column) + " into the group-by box");
    GridUser::DragHeaderToGroupBox(FForm->Grid, column);
    // The model expects the new column as the innermost level. Whether the list agrees is left to
    // the next Check.
    FGrouping.push_back(column);
  }

  void Ungroup() {
    if (FGrouping.empty())
      return;
    const int column = PickOf(FGrouping);
    Note("drag the chip of column " + std::to_string(column) + " out of the group-by box");
    if (!GridUser::DragChipOut(FForm->Grid, column))
      return Fail("no chip for column " + std::to_string(column) + " in the group-by box");
    std::erase(FGrouping, column);
  }

  void MoveGroupToLast() {
    if (FGrouping.size() < 2)
      return;
    const int column = PickOf(FGrouping);
    Note("drag the chip of column " + std::to_string(column) + " to the end of the group-by box");
    QLabel* chip = GridUser::GroupChip(FForm->Grid, column);
    if (!chip)
      return Fail("no chip for column " + std::to_string(column) + " in the group-by box");
    // Handling the move may destroy the chip, so its drag is looked up only if the chip still
    // exists.
    QPointer<QLabel> alive(chip);
    GridUser::SendMouse(chip, QEvent::MouseButtonPress, chip->rect().center(), Qt::LeftButton);
    GridUser::SendMouse(chip, QEvent::MouseMove, chip->rect().center() + QPoint(30, 0), Qt::LeftButton,
                        Qt::NoButton);
    if (alive)
      GridUser::DropOnGroupBox(FForm->Grid, GridUser::LastDrag(alive));
    GridUser::ForgetDrags();
    // Dropping a chip back on the box is expected to make its column the innermost level: {2,4,9}
    // with 2 dragged becomes {4,9,2}.
    std::erase(FGrouping, column);
    FGrouping.push_back(column);
  }

  void SortByHeader() {
    const std::vector<int> columns = VisibleColumns();
    if (columns.empty())
      return;
    const int column = PickOf(columns);
    Note("click the header of column " + std::to_string(column));
    // Read before the click, since the click changes it. For a newly chosen column either
    // direction is accepted and taken into the model; a click on the column already sorted by must
    // reverse it. Check then verifies that the rows really follow that direction.
    const Qt::SortOrder before = View()->Rows()->SortOrder();
    GridUser::ClickHeader(View(), column);
    if (View()->Rows()->SortColumn() != column)
      return Fail("a click on the header of column " + std::to_string(column) + " does not sort by it");
    if (column == FSortColumn && View()->Rows()->SortOrder() == before)
      return Fail("a second click on the header of column " + std::to_string(column) + " keeps the order");
    FSortColumn = column;
    FOrder = View()->Rows()->SortOrder();
  }

  void MoveColumn() {
    const std::vector<int> columns = VisibleColumns();
    if (columns.size() < 2)
      return;
    const int column = PickOf(columns);
    const int target = PickOf(columns);
    if (column == target)
      return;
    Note("drag the header of column " + std::to_string(column) + " onto column " + std::to_string(target));
    // Only a change of position is asked for, not an exact place. The order of columns has no part
    // in the model, as it does not affect which rows are shown; Reopen compares it separately.
    const int before = View()->horizontalHeader()->visualIndex(column);
    GridUser::DragHeaderOnto(View(), column, target);
    if (View()->horizontalHeader()->visualIndex(column) == before)
      Fail("the header of column " + std::to_string(column) + " stays where it was");
  }

  void TypeSearch() {
    // The vector is a temporary, so the text has to be copied out of it within this statement.
    QString text = PickOf(std::vector<QString>(Fragments.begin(), Fragments.end()));
    // Or a piece of what a cell shows.
    if (Pick(2) == 0 && Data()->RecordCount() > 0) {
      const std::vector<int> columns = VisibleColumns();
      const QString cell = Data()->DisplayText(
          static_cast<int>(Pick(static_cast<unsigned>(Data()->RecordCount()))), PickOf(columns));
      if (!cell.isEmpty()) {
        const int from = static_cast<int>(Pick(static_cast<unsigned>(cell.size())));
        // One to three characters from a random position; mid stops at the end of the cell if
        // fewer are left.
        text = cell.mid(from, 1 + static_cast<int>(Pick(3)));
      }
    }
    Note("type \"" + Text(text) + "\" into the search box and press Enter");
    QLineEdit* edit = FForm->Search->Edit();
    // Selects the old text first, so that the typed text replaces it instead of being added to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    GridUser::TypeText(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    // Trimmed and lower-cased as Matches expects it. A text of blanks alone becomes an empty
    // needle, which lets every row through.
    FNeedle = text.trimmed().toLower();
  }

  void ClearSearch() {
    // In an empty box Esc goes on to the window, which closes.
    if (FForm->Search->Edit()->text().isEmpty())
      return;
    Note("press Esc in the search box");
    QTest::keyClick(FForm->Search->Edit(), Qt::Key_Escape);
    FNeedle.clear();
  }

  void ToggleGroup() {
    std::vector<int> groups;
    for (int r = 0; r < View()->Rows()->RowCount(); ++r)
      if (View()->Rows()->RowKind(r) == TAppGridRowKind::Group)
        groups.push_back(r);
    if (groups.empty())
      return;
    const int row = PickOf(groups);
    // View row and expected row share one index here because the last Check found the two lists
    // equal and nothing has changed since.
    const TExpectedRow& e = FExpected[static_cast<std::size_t>(row)];
    const QString path = e.Path;
    const unsigned how = Pick(3);
    const std::string what = " group row " + std::to_string(row) + " (" + Text(e.Caption) + ")";
    // Scrolling comes before the position is measured, because the row's y depends on it.
    View()->scrollTo(View()->model()->index(row, 0));
    const int y = View()->rowViewportPosition(row) + View()->rowHeight(row) / 2;
    // On the caption, past the mark, where a column lies.
    const QPoint caption(std::min(View()->viewport()->width(), View()->horizontalHeader()->length() -
                                                                   View()->horizontalHeader()->offset()) -
                             8,
                         y);
    // Three ways to open or close a group, each expected to have the same effect. For the keyboard
    // the click only selects the row; Left then closes an open group and Right opens a closed one.
    if (how == 0) {
      Note("click the mark of" + what);
      GridUser::ClickGroupMark(View(), row);
    } else if (how == 1) {
      Note("double-click" + what);
      QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, caption);
    } else {
      Note("click" + what + " and press " + (e.Expanded ? "Left" : "Right"));
      QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, caption);
      QTest::keyClick(View(), e.Expanded ? Qt::Key_Left : Qt::Key_Right);
    }
    // The path stays in the set while an outer group is closed or the group is searched away, so
    // the group is expected to come back closed. Only Open empties the whole set.
    if (FCollapsed.count(path))
      FCollapsed.erase(path);
    else
      FCollapsed.insert(path);
  }

  void TickFilter() {
    const int entry = static_cast<int>(Pick(static_cast<unsigned>(Communes.size())));
    Note("tick or untick \"" + Text(Communes[entry]) + "\" in the filter");
    // The model has nothing to update: the change of the filter calls Fill, Fill rewrites Shown,
    // and the expected rows are read through Shown.
    TAppCheckCombo* combo = FForm->Filter->Combo();
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(entry, 0)).center());
    combo->hidePopup();
  }

  // The records change (another answer of the register) and the user asks
  // for the list again.
  void ChangeRecords() {
    // Runs inside the click on the refresh button, just before Fill. One record is replaced,
    // erased or added, or the whole list is made anew with 0 to 12 records. Adding stops at 16,
    // and on an empty list the first two cases change nothing.
    switch (Pick(4)) {
    case 0:
      if (!FRecords.empty())
        FRecords[Pick(static_cast<unsigned>(FRecords.size()))] = NewRecord();
      break;
    case 1:
      if (!FRecords.empty())
        FRecords.erase(FRecords.begin() + Pick(static_cast<unsigned>(FRecords.size())));
      break;
    case 2:
      if (FRecords.size() < 16)
        FRecords.push_back(NewRecord());
      break;
    default: {
      FRecords.clear();
      const int count = static_cast<int>(Pick(13));
      for (int i = 0; i < count; ++i)
        FRecords.push_back(NewRecord());
    }
    }
  }

  void RefreshRows() {
    Note("click \"Odśwież\" (the records changed)");
    QTest::mouseClick(FForm->Refresh, Qt::LeftButton);
  }

  // The header menu of a column, opened with the mouse.
  QMenu* HeaderMenu(int column) {
    QHeaderView* header = View()->horizontalHeader();
    const QPoint at = GridUser::SectionCentre(View(), column);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &request);
    // Works only with a menu that opens without waiting: sendEvent has to return while the menu is
    // still up. Null means that no menu was open.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }

  // Answers whether the item could be chosen. A missing and a disabled item both give false, and
  // the menu is then closed so that it does not catch the next action's clicks.
  bool ClickMenuItem(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
      if (action->text() == text) {
        if (!action->isEnabled()) {
          menu->close();
          return false;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return true;
      }
    menu->close();
    return false;
  }

  void HideOrShowColumn() {
    const std::vector<int> columns = VisibleColumns();
    // Relies on at least one column being visible, which holds because the last one must not be
    // hideable, as checked below.
    const int at = PickOf(columns);
    QMenu* menu = HeaderMenu(at);
    if (!menu)
      return Fail("a right click on the header of column " + std::to_string(at) + " opens no menu");
    std::vector<int> hidden;
    // Starts at 1 to leave out Nr, which is hidden from the start and is not asked for in the
    // "Kolumny" menu.
    for (int c = 1; c < cCount; ++c)
      if (!View()->IsColumnVisible(c))
        hidden.push_back(c);
    if (hidden.empty() || Pick(2) == 0) {
      Note("hide column " + std::to_string(at) + " from its header menu");
      // A menu takes a single & as the mark of a shortcut key, so one in a caption is doubled in
      // the item's text.
      const QString item = QStringLiteral("Ukryj kolumnę „%1”")
                               .arg(Data()->Column(at).Caption)
                               .replace(QLatin1Char('&'), QStringLiteral("&&"));
      // With one column left the expectation turns round: the item must be unavailable and the
      // column must remain. With two or more it must work and the column must vanish. Comparing
      // both answers with this flag covers the two cases.
      const bool last = columns.size() == 1;
      if (ClickMenuItem(menu, item) == last)
        return Fail(last ? "the last column can be hidden"
                         : "column " + std::to_string(at) + " cannot be hidden");
      if (View()->IsColumnVisible(at) != last)
        Fail("column " + std::to_string(at) + (last ? " is hidden" : " is still shown"));
      return;
    }
    const int column = PickOf(hidden);
    Note("show column " + std::to_string(column) + " from the header menu of column " + std::to_string(at));
    QAction* sub = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == QStringLiteral("Kolumny"))
        sub = action;
    if (!sub || !sub->menu())
      return Fail("the header menu has no \"Kolumny\"");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(sub).center());
    QMenu* columnsMenu = sub->menu();
    // The click on the entry may or may not have opened the submenu; if not, it is opened next to
    // the entry, since an item can be clicked only in a menu that is on screen.
    if (!columnsMenu->isVisible())
      columnsMenu->popup(menu->mapToGlobal(menu->actionGeometry(sub).topRight()));
    if (!ClickMenuItem(columnsMenu, Data()->Column(column).Caption))
      return Fail("column " + std::to_string(column) + " is not offered in \"Kolumny\"");
    menu->close();
    if (!View()->IsColumnVisible(column))
      Fail("column " + std::to_string(column) + " is still hidden");
  }

  void Reopen() {
    // The note also has a use in Open: a trail that is not empty keeps the stored layout from
    // being deleted, and that layout is what is tested here.
    Note("close the window and open it again");
    const TLayout before = Layout();
    FForm.reset();
    GridUser::ForgetDrags();
    Open();
    const TLayout after = Layout();
    // The fields are compared one by one instead of with ==, because the sort order means nothing
    // while no column is sorted by.
    if (after.Grouping != before.Grouping || after.Columns != before.Columns ||
        after.Visible != before.Visible || after.SortColumn != before.SortColumn ||
        (before.SortColumn >= 0 && after.Order != before.Order))
      Fail("the window opens with another layout: grouped by " + Join(after.Grouping) + " (was " +
           Join(before.Grouping) + "), columns " + Join(after.Columns) + " (were " + Join(before.Columns) +
           "), sorted by " + std::to_string(after.SortColumn) + " (was " + std::to_string(before.SortColumn) +
           ")");
  }

  void ResetLayout() {
    const std::vector<int> columns = VisibleColumns();
    QMenu* menu = HeaderMenu(PickOf(columns));
    if (!menu)
      return Fail("a right click on a header opens no menu");
    Note("choose \"Przywróć układ domyślny\" from a header menu");
    if (!ClickMenuItem(menu, QStringLiteral("Przywróć układ domyślny")))
      return Fail("\"Przywróć układ domyślny\" is not offered");
    // The search text and the closed groups stay in the model, as a reset of the layout is not
    // expected to touch them. FOrder may keep its old value, since it is ignored while FSortColumn
    // is -1.
    FGrouping.clear();
    FSortColumn = -1;
    const TLayout layout = Layout();
    std::vector<int> built;
    std::vector<bool> shown;
    // As built, the columns stand in the order of their numbers, 0 to 10, and all but Nr are
    // visible.
    for (int c = 0; c < cCount; ++c) {
      built.push_back(c);
      shown.push_back(c != cNr);
    }
    if (layout.Columns != built || layout.Visible != shown)
      Fail("the layout is not the built one: columns " + Join(layout.Columns));
  }

  TGridWalkChoices& FChoices;
  std::vector<TRecord> FRecords;
  int FLastId = 0;
  // Declared after FRecords and therefore destroyed before it, so the window does not outlive the
  // records it points to.
  std::unique_ptr<TWalkForm> FForm;
  std::vector<int> FGrouping;
  int FSortColumn = -1;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
  QString FNeedle;
  std::set<QString> FCollapsed;
  std::vector<TExpectedRow> FExpected;
  // Actions are noted before they are carried out, so the last entry is the one during or after
  // which the fault appeared.
  std::vector<std::string> FTrail;
  std::string FFault;
};

} // namespace

std::string RunGridWalk(TGridWalkChoices& choices, int steps) { return TWalk(choices).Run(steps); }
