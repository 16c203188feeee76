/*
 * Keeps each list's column order, widths, visibility, grouping and sorting in the settings and
 * brings them back when its window shows. RestoreLayouts gives the window one TAppGridLayoutSaver
 * with an entry per list; the entry records the built layout first, then the stored one is read,
 * checked and applied. Later changes refresh the entry's Current, which the saver writes out when
 * it is destroyed. The storage name carries a hash of the built columns, so a list whose columns
 * change no longer finds its earlier layout. TAppGridHeaderMenu offers hiding, showing, fitting
 * and resetting columns, by mouse or keyboard.
 */
#include "uAppGridLayout.h"

#include "uAppGridGrouping.h"
#include "uAppPaths.h"
#include "uAppScale.h"
#include "uAppSettings.h"
#include "uAppWindowServices.h"
#include "uLogger.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <optional>
#include <set>

// ---------------------------------------------------------------------------
// lookup3

namespace {

// k must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
inline std::uint32_t Rot(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// Mixes one 12-byte block into the state. The rotation counts and the order of the steps are part
// of the hash: changing any of them renames every storage key, and layouts already stored are no
// longer found.
inline void Mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  a -= c;
  a ^= Rot(c, 4);
  c += b;
  b -= a;
  b ^= Rot(a, 6);
  a += c;
  c -= b;
  c ^= Rot(b, 8);
  b += a;
  a -= c;
  a ^= Rot(c, 16);
  c += b;
  b -= a;
  b ^= Rot(a, 19);
  a += c;
  c -= b;
  c ^= Rot(b, 4);
  b += a;
}

// Spreads the last block over all bits of c, the word that is returned. It runs once, after the
// blocks handled by Mix.
inline void Final(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  c ^= b;
  c -= Rot(b, 14);
  a ^= c;
  a -= Rot(c, 11);
  b ^= a;
  b -= Rot(a, 25);
  c ^= b;
  c -= Rot(b, 16);
  a ^= c;
  a -= Rot(c, 4);
  b ^= a;
  b -= Rot(a, 14);
  c ^= b;
  c -= Rot(b, 24);
}

} // namespace

// Reads byte by byte, so neither the alignment of key nor the byte order of the machine affects
// the result.
std::uint32_t hashlittle(const void* key, std::size_t length, std::uint32_t initval) {
  const auto* k = static_cast<const std::uint8_t*>(key);
  std::uint32_t a, b, c;
  a = b = c = 0xdeadbeefU + static_cast<std::uint32_t>(length) + initval;
  // The test is "more than 12", so the last 1 to 12 bytes are left for the switch and Final. 13
  // bytes take one Mix and then case 1; exactly 12 skip the loop and enter at case 12.
  while (length > 12) {
    a += k[0] + (std::uint32_t(k[1]) << 8) + (std::uint32_t(k[2]) << 16) + (std::uint32_t(k[3]) << 24);
    b += k[4] + (std::uint32_t(k[5]) << 8) + (std::uint32_t(k[6]) << 16) + (std::uint32_t(k[7]) << 24);
    c += k[8] + (std::uint32_t(k[9]) << 8) + (std::uint32_t(k[10]) << 16) + (std::uint32_t(k[11]) << 24);
    Mix(a, b, c);
    length -= 12;
    k += 12;
  }
  // Enters at the number of bytes left and falls through to case 1, adding each remaining byte at
  // its place in a, b or c.
  switch (length) {
  case 12: c += std::uint32_t(k[11]) << 24; [[fallthrough]];
  case 11: c += std::uint32_t(k[10]) << 16; [[fallthrough]];
  case 10: c += std::uint32_t(k[9]) << 8; [[fallthrough]];
  case 9: c += k[8]; [[fallthrough]];
  case 8: b += std::uint32_t(k[7]) << 24; [[fallthrough]];
  case 7: b += std::uint32_t(k[6]) << 16; [[fallthrough]];
  case 6: b += std::uint32_t(k[5]) << 8; [[fallthrough]];
  case 5: b += k[4]; [[fallthrough]];
  case 4: a += std::uint32_t(k[3]) << 24; [[fallthrough]];
  case 3: a += std::uint32_t(k[2]) << 16; [[fallthrough]];
  case 2: a += std::uint32_t(k[1]) << 8; [[fallthrough]];
  case 1: a += k[0]; break;
  // Reached only by empty input, which returns the starting value without passing through Final.
  case 0: return c;
  }
  Final(a, b, c);
  return c;
}

// ---------------------------------------------------------------------------
// TAppGridLayout

namespace {

// Upper bound for a width read back from the settings; Valid rejects the whole layout above it.
constexpr int MaxColumnWidth = 10000;
const char* const LayoutSubKey = "Listy1"; // "Listy" and the format number 1

QString NumberList(const std::vector<int>& numbers) {
  QStringList parts;
  for (int n : numbers)
    parts << QString::number(n);
  return parts.join(QLatin1Char(','));
}

// Reverses NumberList. Empty text is a valid empty list, as a list without grouping is stored that
// way, while a part that is no int, as in "3,,1", fails the whole text.
std::optional<std::vector<int>> ParseNumberList(const QString& text) {
  std::vector<int> numbers;
  if (text.isEmpty())
    return numbers;
  for (const QString& part : text.split(QLatin1Char(','))) {
    bool ok = false;
    const int n = part.toInt(&ok);
    if (!ok)
      return std::nullopt;
    numbers.push_back(n);
  }
  return numbers;
}

} // namespace

// Identifies the column set by count and captions in logical order, for example "2|Nazwa|Ilość".
// Entries compare it to notice that a list was given other columns.
QString TAppGridLayout::ColumnsText(const TAppGridView* view) {
  QString text = QString::number(view->ColumnCount());
  for (int c = 0; c < view->ColumnCount(); ++c)
    text += QLatin1Char('|') + view->Data()->Column(c).Caption;
  return text;
}

// Adds the visible columns in visual order to that text: two columns shown swapped give
// "2|Nazwa|Ilość#|1|0". The result depends on the current layout, so it has to be taken before a
// stored layout is applied.
QString TAppGridLayout::ColumnHash(const TAppGridView* view) {
  QString visible;
  for (int c : view->ColumnOrder())
    if (view->IsColumnVisible(c))
      visible += QLatin1Char('|') + QString::number(c);
  const QString text = ColumnsText(view) + QLatin1Char('#') + visible;
  // The UTF-16 code units in little-endian byte order.
  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  for (QChar ch : text) {
    // Low byte first by explicit shifts, so the hash is the same whatever the machine's byte
    // order.
    bytes.append(static_cast<char>(ch.unicode() & 0xFF));
    bytes.append(static_cast<char>(ch.unicode() >> 8));
  }
  const std::uint32_t hash = hashlittle(bytes.constData(), static_cast<std::size_t>(bytes.size()), 0);
  // Padded to eight digits: a hash of 0x1A2B becomes "00001A2B".
  return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0')).toUpper();
}

// Built on the class name, so all windows of one class share their stored layouts.
QString TAppGridLayout::WindowKey(const QWidget* window) {
  return QStringLiteral("Listy\\") + AppPaths::ProgramBaseName() + QLatin1Char('\\') +
         QString::fromLatin1(window->metaObject()->className());
}

// The format number is part of the path, so raising it leaves layouts of another format unread
// instead of misread.
QString TAppGridLayout::StorageKey(const QString& windowKey, const QString& name) {
  return QString::fromLatin1(AppSettings::ProgramRoot) + QLatin1Char('\\') + windowKey + QLatin1Char('\\') +
         QLatin1String(LayoutSubKey) + QLatin1Char('\\') + name;
}

// Columns is indexed by logical number, with the visual place held inside. Hidden columns are
// recorded too, so they come back with their width.
TAppGridLayoutState TAppGridLayout::Capture(const TAppGridView* view) {
  TAppGridLayoutState state;
  const QHeaderView* header = view->horizontalHeader();
  for (int c = 0; c < view->ColumnCount(); ++c)
    state.Columns.push_back({header->visualIndex(c), view->ColumnWidth(c), view->IsColumnVisible(c)});
  state.Grouping = view->Grouping();
  state.SortColumn = view->Rows()->SortColumn();
  state.SortDescending = view->Rows()->SortOrder() == Qt::DescendingOrder;
  return state;
}

// Guards Apply against stored data that does not fit the view: one entry per column, places
// forming a permutation, widths in range and at least one column shown. A view without columns
// fails on the last rule.
bool TAppGridLayout::Valid(const TAppGridView* view, const TAppGridLayoutState& state) {
  const int count = view->ColumnCount();
  if (static_cast<int>(state.Columns.size()) != count)
    return false;
  std::set<int> places;
  bool anyVisible = false;
  for (int c = 0; c < count; ++c) {
    const TAppGridLayoutState::TColumn& column = state.Columns[static_cast<std::size_t>(c)];
    if (column.Visual < 0 || column.Visual >= count || column.Width < 1 || column.Width > MaxColumnWidth)
      return false;
    places.insert(column.Visual);
    // Key columns stay hidden.
    if (column.Visible && !view->Data()->Column(c).Offered)
      return false;
    anyVisible = anyVisible || (column.Visible && view->Data()->Column(c).Offered);
  }
  // With every place already within range, as many distinct places as columns means that none is
  // missing or taken twice. Places 0, 2, 2 for three columns leave a set of two and are refused.
  if (static_cast<int>(places.size()) != count || !anyVisible)
    return false;
  std::set<int> grouped;
  // A column may be grouped by only once; insert reports a repeated number.
  for (int g : state.Grouping)
    if (g < 0 || g >= count || !grouped.insert(g).second)
      return false;
  // -1 stands for an unsorted list.
  return state.SortColumn >= -1 && state.SortColumn < count;
}

// Changes nothing and returns false when the state does not fit the view.
bool TAppGridLayout::Apply(TAppGridView* view, const TAppGridLayoutState& state) {
  if (!Valid(view, state))
    return false;
  const int count = view->ColumnCount();
  // Columns in the order of their places.
  std::vector<int> byPlace(static_cast<std::size_t>(count));
  // Turns "place of each column" into "column at each place": places 2, 0, 1 become columns 1, 2,
  // 0.
  for (int c = 0; c < count; ++c)
    byPlace[static_cast<std::size_t>(state.Columns[static_cast<std::size_t>(c)].Visual)] = c;
  // Filling the places from the left matters: the column for place v is still at v or further
  // right, so moving it leaves the places before v as they are.
  for (int v = 0; v < count; ++v)
    view->MoveColumn(byPlace[static_cast<std::size_t>(v)], v);
  for (int c = 0; c < count; ++c) {
    const auto& column = state.Columns[static_cast<std::size_t>(c)];
    view->SetColumnWidth(c, column.Width);
    view->SetColumnVisible(c, column.Visible);
  }
  // A sort column of -1 makes the header show no indicator.
  view->horizontalHeader()->setSortIndicator(state.SortColumn,
                                             state.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  view->GroupBy(state.Grouping);
  view->FitColumns();
  return true;
}

// 96 stands for 100 %, so a window at 150 % gives 144.
int TAppGridLayout::ViewDpi(const TAppGridView* view) { return MulDiv(96, FormWindowScale(view), 100); }

// Accepts a DPI that some scale of the table would give, not just the current one. At 144 and 150
// % the base is 96, so a table scale of 125 admits 119 to 121; the 1 allows for rounding.
bool TAppGridLayout::DpiMatches(const TAppGridView* view, int sourceDpi) {
  const int v = ViewDpi(view);
  if (v < 1)
    return true;
  const int base = MulDiv(v, 100, FormWindowScale(view));
  for (int s : WindowScaleTable)
    if (std::abs(sourceDpi - MulDiv(base, s, 100)) <= 1)
      return true;
  return false;
}

void TAppGridLayout::StoreGrid(const TAppGridView* view, const QString& windowKey, const QString& name) {
  StoreState(Capture(view), ViewDpi(view), windowKey, name);
}

void TAppGridLayout::StoreState(const TAppGridLayoutState& state, int dpi, const QString& windowKey,
                                const QString& name) {
  const QString key = StorageKey(windowKey, name);
  // The old key goes first, so no KolumnaN values of a longer earlier layout stay behind.
  AppSettings::DeleteKey(key);
  const QString sub = key + QLatin1Char('\\') + name;
  AppSettings::WriteInteger(sub, QStringLiteral("SourceDPI"), dpi);
  AppSettings::WriteInteger(sub, QStringLiteral("Kolumny"), static_cast<int>(state.Columns.size()));
  // Each column is stored as place, width and visibility: place 2, 80 pixels wide and shown is
  // written as "2,80,1".
  for (std::size_t c = 0; c < state.Columns.size(); ++c) {
    const auto& column = state.Columns[c];
    AppSettings::WriteString(sub, QStringLiteral("Kolumna%1").arg(c),
                             NumberList({column.Visual, column.Width, column.Visible ? 1 : 0}));
  }
  AppSettings::WriteString(sub, QStringLiteral("Grupowanie"), NumberList(state.Grouping));
  AppSettings::WriteString(sub, QStringLiteral("Sortowanie"),
                           NumberList({state.SortColumn, state.SortDescending ? 1 : 0}));
  AppSettings::Flush();
}

void TAppGridLayout::DeleteGrid(const QString& windowKey, const QString& name) {
  AppSettings::DeleteKey(StorageKey(windowKey, name));
  AppSettings::Flush();
}

// True only when a stored layout was applied. One that is missing, from an unknown scale, damaged
// or failing leaves the list as built, and in the last three cases the stored key is deleted.
bool TAppGridLayout::RestoreGrid(TAppGridView* view, const QString& windowKey, const QString& name) {
  const QString key = StorageKey(windowKey, name);
  if (!AppSettings::KeyExists(key))
    return false;
  const QString sub = key + QLatin1Char('\\') + name;
  // 0 means no DPI was stored: the scale check is then passed over and the widths are taken
  // unscaled.
  const int source = AppSettings::ReadInteger(sub, QStringLiteral("SourceDPI"), 0);
  if (source >= 1 && !DpiMatches(view, source)) {
    DeleteGrid(windowKey, name);
    return false;
  }
  // Read all of it first: a damaged layout is dropped rather than half applied.
  TAppGridLayoutState state;
  bool sound = true;
  // A missing count reads as -1, which skips the loop and is rejected below.
  const int count = AppSettings::ReadInteger(sub, QStringLiteral("Kolumny"), -1);
  const int now = ViewDpi(view);
  for (int c = 0; sound && c < count; ++c) {
    const auto numbers = ParseNumberList(AppSettings::ReadString(sub, QStringLiteral("Kolumna%1").arg(c)));
    if (!numbers || numbers->size() != 3) {
      sound = false;
      break;
    }
    // Widths are brought to the present scale: 80 pixels stored at 96 become 120 at 144.
    const int width = source >= 1 ? MulDiv((*numbers)[1], now, source) : (*numbers)[1];
    state.Columns.push_back({(*numbers)[0], width, (*numbers)[2] != 0});
  }
  const auto grouping = ParseNumberList(AppSettings::ReadString(sub, QStringLiteral("Grupowanie")));
  const auto sort = ParseNumberList(AppSettings::ReadString(sub, QStringLiteral("Sortowanie")));
  if (!grouping || !sort || sort->size() != 2)
    sound = false;
  if (sound) {
    state.Grouping = *grouping;
    state.SortColumn = (*sort)[0];
    state.SortDescending = (*sort)[1] != 0;
  }
  if (!sound || count < 0 || !Valid(view, state)) {
    DropGrid(windowKey, name, QStringLiteral("nie pasuje do kolumn listy"));
    return false;
  }
  // One that fails while it is applied is not tried again at the next
  // opening: the list goes back to its built layout.
  const TAppGridLayoutState built = Capture(view);
  try {
    Apply(view, state);
  } catch (...) {
    const QString reason = DescribeException(std::current_exception()).Message;
    // Guarded separately, so that a second failure still lets the stored layout be dropped below.
    RunGuarded([&] { Apply(view, built); });
    DropGrid(windowKey, name, reason);
    return false;
  }
  return true;
}

// Deletes the layout and logs the reason. Only the last part of the window key, the class name,
// goes into the message.
void TAppGridLayout::DropGrid(const QString& windowKey, const QString& name, const QString& reason) {
  DeleteGrid(windowKey, name);
  LogWarning(QStringLiteral("Zapisany układ listy %1 okna %2 nie dał się zastosować (%3) i został usunięty; "
                            "lista ma układ domyślny.")
                 .arg(name, windowKey.section(QLatin1Char('\\'), -1), reason));
}

std::vector<TAppGridView*> TAppGridLayout::WindowViews(QWidget* window) {
  std::vector<TAppGridView*> views;
  if (!window)
    return views;
  for (TAppGrid* grid : WindowWidgets<TAppGrid>(window))
    views.push_back(grid->View());
  return views;
}

// Can run again for the same window: a list whose columns are unchanged is passed over and keeps
// what the user has set since.
void TAppGridLayout::RestoreLayouts(QWidget* window) {
  const std::vector<TAppGridView*> views = WindowViews(window);
  if (views.empty())
    return;
  TAppGridLayoutSaver* saver = TAppGridLayoutSaver::Ensure(window);
  for (std::size_t p = 0; p < views.size(); ++p) {
    TAppGridView* view = views[p];
    TAppGridHeaderMenu::Attach(view);
    // Such a view still gets the header menu, but no entry, so nothing of it is stored.
    if (view->ColumnCount() == 0 || view->GridMode)
      continue;
    TAppGridLayoutEntry* entry = saver->EntryOf(view);
    if (entry && entry->Columns == ColumnsText(view))
      continue;
    // When the columns were replaced, the existing entry is filled anew, so the view's signals are
    // not connected a second time.
    if (!entry)
      entry = saver->Add(view);
    entry->Key = WindowKey(window);
    // An unnamed list is named after its position among all lists of the window, "Lista1" for the
    // first, so adding or reordering unnamed lists changes which layout they find.
    entry->Name = view->objectName().isEmpty() ? QStringLiteral("Lista%1").arg(p + 1) : view->objectName();
    // The order matters: Capture records the built layout and completes the name with its hash,
    // and only then may RestoreGrid look under that name and alter the view.
    entry->Capture();
    RestoreGrid(view, entry->Key, entry->Name);
    // The sums are rebuilt in the restored column order, then Snapshot takes the result as the
    // current layout.
    RebuildGridSummaries(view);
    entry->Snapshot();
  }
}

namespace {
// Null for a null view, a window without a saver or a list without an entry.
TAppGridLayoutEntry* EntryOfView(const TAppGridView* view) {
  TAppGridLayoutSaver* saver = view ? TAppGridLayoutSaver::Find(OwningWindow(view)) : nullptr;
  return saver ? saver->EntryOf(view) : nullptr;
}
} // namespace

// Refuses when the list now has other columns than those the default was recorded for.
bool TAppGridLayout::Reset(TAppGridView* view) {
  TAppGridLayoutEntry* entry = EntryOfView(view);
  if (!entry || entry->Columns != ColumnsText(view))
    return false;
  // The built widths at the scale the window is at now.
  TAppGridLayoutState built = entry->Default;
  const int now = ViewDpi(view);
  // Works on a copy, leaving the recorded default at its own DPI: a built width of 100 at 96
  // becomes 150 at 144.
  if (entry->DefaultDpi >= 1 && now >= 1 && now != entry->DefaultDpi)
    for (auto& column : built.Columns)
      column.Width = MulDiv(column.Width, now, entry->DefaultDpi);
  Apply(view, built);
  RebuildGridSummaries(view);
  DeleteGrid(entry->Key, entry->Name);
  // Takes the reset layout as Current, so the layout the user gave up is not what gets stored
  // later.
  entry->Snapshot();
  return true;
}

// Returns true only when the visibility changed. Columns not offered are refused, and so is hiding
// the last visible one, since Valid would reject a layout with nothing shown.
bool TAppGridLayout::SetColumnVisible(TAppGridView* view, int column, bool visible) {
  if (!view || column < 0 || column >= view->ColumnCount() || !view->Data()->Column(column).Offered ||
      view->IsColumnVisible(column) == visible || (!visible && view->VisibleOfferedCount() <= 1))
    return false;
  view->SetColumnVisible(column, visible);
  return true;
}

// ---------------------------------------------------------------------------
// Entries and the saver

void TAppGridLayoutEntry::Capture() {
  Columns = TAppGridLayout::ColumnsText(View);
  // Offered keeps the columns visible as built; the header menu uses it to decide which hidden
  // columns it may list.
  Offered.clear();
  for (int c : View->ColumnOrder())
    if (View->IsColumnVisible(c))
      Offered.push_back(c);
  // The hash is appended, so Name has to be set afresh before each Capture or the hashes pile up.
  Name += QLatin1Char('_') + TAppGridLayout::ColumnHash(View);
  Default = TAppGridLayout::Capture(View);
  DefaultDpi = TAppGridLayout::ViewDpi(View);
  Current = Default;
}

void TAppGridLayoutEntry::Snapshot() {
  if (SaveAllowed()) {
    Current = TAppGridLayout::Capture(View);
    CurrentDpi = TAppGridLayout::ViewDpi(View);
  } else {
    // Another column set: nothing of this entry is stored.
    Current = TAppGridLayoutState();
  }
}

// False once the view is gone or its columns differ from those the entry was made for, which keeps
// a foreign column set out of this entry's key.
bool TAppGridLayoutEntry::SaveAllowed() const { return View && TAppGridLayout::ColumnsText(View) == Columns; }

// The window is the parent, so the saver goes with it, and its destructor stores the layouts.
TAppGridLayoutSaver::TAppGridLayoutSaver(QWidget* window) : QObject(window), FWindow(window) {
  setObjectName(QStringLiteral("AppGridLayoutSaver"));
  window->installEventFilter(this);
}

TAppGridLayoutSaver::~TAppGridLayoutSaver() {
  // The window is going: its lists may be gone already, their last layouts
  // were kept as they changed.
  RunGuarded([this] { SaveAll(); });
  if (FWindow)
    FWindow->removeEventFilter(this);
}

// Looks at direct children only, so the saver of a window nested inside this one is not taken for
// its own.
TAppGridLayoutSaver* TAppGridLayoutSaver::Find(const QWidget* window) {
  if (!window)
    return nullptr;
  return window->findChild<TAppGridLayoutSaver*>(QString(), Qt::FindDirectChildrenOnly);
}

TAppGridLayoutSaver* TAppGridLayoutSaver::Ensure(QWidget* window) {
  if (TAppGridLayoutSaver* saver = Find(window))
    return saver;
  return window ? new TAppGridLayoutSaver(window) : nullptr;
}

TAppGridLayoutEntry* TAppGridLayoutSaver::EntryOf(const TAppGridView* view) {
  for (auto& entry : FEntries)
    if (entry->View == view)
      return entry.get();
  return nullptr;
}

TAppGridLayoutEntry* TAppGridLayoutSaver::Add(TAppGridView* view) {
  auto entry = std::make_unique<TAppGridLayoutEntry>();
  entry->View = view;
  TAppGridLayoutEntry* raw = entry.get();
  FEntries.push_back(std::move(entry));
  // The captured pointer outlasts growth of FEntries, because the vector holds unique_ptr and the
  // entry itself does not move.
  connect(view, &TAppGridView::ColumnsLayoutChanged, this, [raw] { raw->Snapshot(); });
  connect(view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [raw] { raw->Snapshot(); });
  return raw;
}

void TAppGridLayoutSaver::Snapshot() {
  for (auto& entry : FEntries)
    entry->Snapshot();
}

void TAppGridLayoutSaver::SaveAll() {
  for (auto& entry : FEntries) {
    // One list failing to store does not stop the others.
    RunGuarded([&] {
      if (entry->View) {
        // Leaves the lambda only: a list with other columns is skipped and the loop goes on with
        // the next.
        if (!entry->SaveAllowed())
          return;
        entry->Current = TAppGridLayout::Capture(entry->View);
        entry->CurrentDpi = TAppGridLayout::ViewDpi(entry->View);
      }
      // A list already gone with its window leaves its last layout.
      if (!entry->Current.Columns.empty())
        TAppGridLayout::StoreState(entry->Current, entry->CurrentDpi, entry->Key, entry->Name);
    });
  }
}

bool TAppGridLayoutSaver::eventFilter(QObject* watched, QEvent* event) {
  // Hiding is a moment when the lists still exist, so their layouts are taken here for a later
  // save. The event itself passes on.
  if (watched == FWindow && event->type() == QEvent::Hide)
    RunGuarded([this] { Snapshot(); });
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TAppGridHeaderMenu

namespace {
// Qt menus read a single ampersand as a shortcut mark, so "A&B" has to be given as "A&&B".
QString MenuCaption(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
} // namespace

TAppGridHeaderMenu::TAppGridHeaderMenu(TAppGridView* view) : QObject(view), FView(view) {
  setObjectName(QStringLiteral("AppGridHeaderMenu"));
  view->horizontalHeader()->installEventFilter(this);
  // The headers take no focus: the menu key on the list opens their menu.
  view->installEventFilter(this);
}

TAppGridHeaderMenu* TAppGridHeaderMenu::Find(const TAppGridView* view) {
  if (!view)
    return nullptr;
  return view->findChild<TAppGridHeaderMenu*>(QString(), Qt::FindDirectChildrenOnly);
}

// Keeps one menu object per view, however often the window is shown; a second would filter the
// same events again.
TAppGridHeaderMenu* TAppGridHeaderMenu::Attach(TAppGridView* view) {
  if (!view)
    return nullptr;
  if (TAppGridHeaderMenu* known = Find(view))
    return known;
  return new TAppGridHeaderMenu(view);
}

// Replaces the previous menu, so one exists at a time, owned by the view. A column out of range
// gives an empty menu.
QMenu* TAppGridHeaderMenu::Build(int column) {
  delete FMenu;
  FMenu = new QMenu(FView);
  if (column < 0 || column >= FView->ColumnCount())
    return FMenu;
  const TAppGridColumn& definition = FView->Data()->Column(column);
  TAppGridView* view = FView;

  QAction* hide = FMenu->addAction(MenuCaption(QStringLiteral("Ukryj kolumnę „%1”").arg(definition.Caption)));
  // Hiding needs a second visible column, the same rule that SetColumnVisible enforces.
  hide->setEnabled(view->IsColumnVisible(column) && definition.Offered && view->VisibleOfferedCount() > 1);
  connect(hide, &QAction::triggered, this,
          Guarded([view, column] { TAppGridLayout::SetColumnVisible(view, column, false); }));

  QMenu* columns = FMenu->addMenu(QStringLiteral("Kolumny"));
  const TAppGridLayoutEntry* entry = EntryOfView(view);
  for (int c : view->ColumnOrder()) {
    const TAppGridColumn& each = view->Data()->Column(c);
    if (!each.Offered)
      continue;
    const bool visible = view->IsColumnVisible(c);
    const bool wasOffered =
        !entry || std::find(entry->Offered.begin(), entry->Offered.end(), c) != entry->Offered.end();
    // A column hidden from the start stays out of the list, while one the user has hidden can be
    // brought back. Without an entry the two cannot be told apart, and every offered column is
    // listed.
    if (!visible && !wasOffered)
      continue;
    QAction* item = columns->addAction(MenuCaption(each.Caption));
    item->setCheckable(true);
    item->setChecked(visible);
    item->setEnabled(!visible || view->VisibleOfferedCount() > 1);
    // The visibility is read when the item is triggered, not when the menu is built.
    connect(item, &QAction::triggered, this,
            Guarded([view, c] { TAppGridLayout::SetColumnVisible(view, c, !view->IsColumnVisible(c)); }));
  }
  columns->menuAction()->setEnabled(!columns->actions().isEmpty());

  FMenu->addSeparator();
  QAction* fit = FMenu->addAction(QStringLiteral("Dopasuj szerokość kolumn"));
  connect(fit, &QAction::triggered, this, Guarded([view] { view->BestFitColumns(); }));
  QAction* reset = FMenu->addAction(QStringLiteral("Przywróć układ domyślny"));
  // Without an entry there is no recorded default to go back to.
  reset->setEnabled(entry != nullptr);
  connect(reset, &QAction::triggered, this, Guarded([view] { TAppGridLayout::Reset(view); }));
  return FMenu;
}

// Returns false when no column is visible; the caller then lets the event take its usual way.
bool TAppGridHeaderMenu::OpenFromKeyboard() {
  QHeaderView* header = FView->horizontalHeader();
  // The current cell's column, or the first one shown.
  int column = FView->currentIndex().isValid() ? FView->currentIndex().column() : -1;
  if (column < 0 || header->isSectionHidden(column)) {
    column = -1;
    // Goes by visual place, so it finds the leftmost visible column whatever its logical number.
    for (int visual = 0; visual < header->count() && column < 0; ++visual)
      if (const int logical = header->logicalIndex(visual); !header->isSectionHidden(logical))
        column = logical;
  }
  if (column < 0)
    return false;
  QMenu* menu = Build(column);
  // Preselects the first usable item, so that the keyboard can work the menu at once.
  for (QAction* action : menu->actions())
    if (action->isEnabled() && !action->isSeparator()) {
      menu->setActiveAction(action);
      break;
    }
  // Under the column's header, within the list's view.
  const int left = std::clamp(header->sectionViewportPosition(column), 0, std::max(0, header->width() - 1));
  menu->popup(header->mapToGlobal(QPoint(left, header->height())));
  return true;
}

bool TAppGridHeaderMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FView) {
    bool asked = false;
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // The keypad flag is dropped, so that it does not spoil the exact comparison of modifiers.
      const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
      asked = (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
              (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    } else if (event->type() == QEvent::ContextMenu) {
      asked = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    }
    if (asked) {
      bool shown = false;
      RunGuarded([&] { shown = OpenFromKeyboard(); });
      // The event is consumed only when the menu really opened; after a failure it goes on to
      // normal handling.
      if (shown) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
  if (event->type() == QEvent::ContextMenu && watched == FView->horizontalHeader()) {
    auto* request = static_cast<QContextMenuEvent*>(event);
    // A keyboard request goes on to the header's own handling.
    if (request->reason() != QContextMenuEvent::Keyboard) {
      const int column = FView->horizontalHeader()->logicalIndexAt(request->pos());
      // logicalIndexAt gives -1 beside the last column, where no menu of this class opens.
      if (column >= 0) {
        bool shown = false;
        RunGuarded([&] {
          Build(column)->popup(request->globalPos());
          // Set only after popup has returned, so an exception in Build or popup leaves it false.
          shown = true;
        });
        if (shown) {
          request->accept();
          return true;
        }
      }
    }
  }
  return QObject::eventFilter(watched, event);
}
