/*
 * Checks a layout control built from nested groups and items by showing real widgets and measuring
 * where they end up, and a combo that accepts only listed entries. Most tests take the same path:
 * build groups under Root(), add controls to them, size and show the control, let events settle,
 * then compare rectangles in the control's own coordinates. Measuring before Settle() could read
 * positions from before the layout ran. The last test compares painted pixels instead, in both
 * appearances.
 */
#include "UiTestKit.h"

#include "uAppEditors.h"
#include "uAppLayout.h"

#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppLayout : public TUiTest {};

// Maps the widget into root's coordinates so that widgets with different parents can be compared;
// root must be an ancestor of w, as mapTo() requires. QRect::right() is left + width - 1, the last
// pixel column inside the widget.
QRect In(const QWidget* root, const QWidget* w) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); }

// Layout requests are posted events, and handling one may post another. The further passes let
// such follow-ups run before anything is measured.
void Settle() {
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(AppLayout, VerticalGroupsAlignCaptionsInAColumn) {
  TAppLayoutControl control;
  TAppLayoutGroup* group = control.Root()->AddGroup(QStringLiteral("Dane"), ldVertical);
  auto* a = new QLineEdit;
  auto* b = new QLineEdit;
  auto* wide = new QLineEdit;
  // The two captions differ clearly in length, so equal left edges of the controls can only come
  // from a shared caption column.
  TAppLayoutItem* first = group->AddItem(a, QStringLiteral("Kod:"), ahClient);
  TAppLayoutItem* second = group->AddItem(b, QStringLiteral("Nazwa odbiorcy:"), ahClient);
  group->AddItem(wide, QString(), ahClient);
  control.resize(500, 300);
  control.show();
  Settle();
  // Both controls start where the longest caption ends.
  EXPECT_EQ(In(&control, a).left(), In(&control, b).left());
  EXPECT_GT(In(&control, a).left(), In(&control, second->CaptionLabel()).right());
  EXPECT_EQ(In(&control, first->CaptionLabel()).left(), In(&control, second->CaptionLabel()).left());
  // An item without caption takes the whole row.
  EXPECT_LT(In(&control, wide).left(), In(&control, a).left());
  EXPECT_EQ(In(&control, wide).right(), In(&control, a).right());
}

TEST_F(AppLayout, HorizontalRowsAndWrapping) {
  TAppLayoutControl control;
  TAppLayoutGroup* row = control.Root()->AddGroup(QString(), ldHorizontal);
  // The row stays in the layout after SetHidden(true): its items are still placed and measured
  // below. SetVisible(false), used on a tab page further down, is the call that takes a group out
  // of view.
  row->SetHidden(true);
  std::vector<QLineEdit*> edits;
  for (int i = 0; i < 4; ++i) {
    auto* edit = new QLineEdit;
    // Fixed widths make the outcome predictable: 4 * 120 + 60 = 540 pixels plus spacing fit into
    // 700 but not into 300.
    edit->setFixedWidth(120);
    row->AddItem(edit, QString(), ahLeft);
    edits.push_back(edit);
  }
  auto* right = new QLineEdit;
  right->setFixedWidth(60);
  row->AddItem(right, QString(), ahRight);
  control.resize(700, 200);
  control.show();
  Settle();
  for (std::size_t i = 1; i < edits.size(); ++i) {
    EXPECT_EQ(In(&control, edits[i]).top(), In(&control, edits[0]).top());
    EXPECT_GT(In(&control, edits[i]).left(), In(&control, edits[i - 1]).right());
  }
  // Exact equality also shows that this row adds no margin at its right end.
  EXPECT_EQ(In(&control, right).right(), In(&control, row).right());

  // Wrapping: too narrow for one row, the items go on further rows.
  row->SetWrapMode(wmImmediateChildren);
  // Lets the new mode settle at the old width, so that the resize alone brings the wrapping.
  Settle();
  control.resize(300, 300);
  Settle();
  // In 300 pixels at most two fields of 120 stand side by side (three need 360), so the fourth
  // must be on a lower line.
  EXPECT_GT(In(&control, edits[3]).top(), In(&control, edits[0]).top());
  EXPECT_LE(In(&control, edits[1]).right(), In(&control, row).right());
}

TEST_F(AppLayout, AWrappingRowGivesEachLinesFreeWidthToTheControlThatTakesIt) {
  TAppLayoutControl control;
  TAppLayoutGroup* row = control.Root()->AddGroup(QString(), ldHorizontal);
  row->SetHidden(true);
  row->SetWrapMode(wmImmediateChildren);
  auto* edit = new QLineEdit;
  edit->setMinimumWidth(200);
  row->AddItem(edit, QStringLiteral("Baza danych:"), ahClient);
  auto* button = new QPushButton(QStringLiteral("..."));
  button->setFixedSize(36, 36);
  row->AddItem(button, QString(), ahLeft);
  control.resize(700, 200);
  control.show();
  Settle();
  // One line: the field runs up to the button, which ends the row, and the
  // two stand in the line's middle.
  EXPECT_EQ(In(&control, edit).top(), In(&control, button).top() + (36 - edit->height()) / 2);
  // Well above the minimum of 200, so the field must have been given the line's free width.
  EXPECT_GT(In(&control, edit).width(), 300);
  EXPECT_LT(In(&control, edit).right(), In(&control, button).left());
  // Allows up to 12 pixels of margin at the row's end.
  EXPECT_GE(In(&control, button).right(), In(&control, row).right() - 12);
  // Too narrow for one line: the button goes below, the field keeps the
  // whole first line.
  control.resize(330, 200);
  Settle();
  EXPECT_GT(In(&control, button).top(), In(&control, edit).bottom());
  EXPECT_GE(In(&control, edit).right(), In(&control, row).right() - 12);
}

TEST_F(AppLayout, ItemsFollowTheirControls) {
  TAppLayoutControl control;
  TAppLayoutGroup* group = control.Root()->AddGroup(QString(), ldVertical);
  auto* edit = new QLineEdit;
  TAppLayoutItem* item = group->AddItem(edit, QStringLiteral("Nazwa:"), ahClient);
  EXPECT_EQ(FindLayoutItem(edit), item);
  EXPECT_EQ(ParentLayoutGroup(edit), group);
  EXPECT_EQ(ParentLayoutGroup(group), control.Root());
  // AddItem() makes the group the control's Qt parent, which is why these tests create controls
  // without a parent and don't delete them.
  EXPECT_EQ(edit->parentWidget(), group);
  EXPECT_EQ(group->Count(), 1);
  QPointer<QLabel> caption = item->CaptionLabel();
  // Deleting the control is enough to take its item out of the group and destroy the caption
  // label. The item pointer is not used after this; the label is checked through a QPointer, which
  // turns null by itself.
  delete edit;
  EXPECT_EQ(group->Count(), 0);
  EXPECT_TRUE(caption.isNull());
  EXPECT_EQ(FindLayoutItem(nullptr), nullptr);
}

TEST_F(AppLayout, StretchReachesTheRoot) {
  TAppLayoutControl control;
  TAppLayoutGroup* outer = control.Root()->AddGroup(QStringLiteral("A"), ldVertical);
  TAppLayoutGroup* inner = outer->AddGroup(QStringLiteral("B"), ldVertical);
  auto* memo = new QPlainTextEdit;
  TAppLayoutItem* item = inner->AddItem(memo, QString(), ahClient);
  // A second group in the root competes for the height, so the memo grows only if the whole chain
  // above it stretches.
  control.Root()->AddGroup(QStringLiteral("C"), ldVertical);
  // One group left at its old alignment would hold the free height back at its level, hence a
  // check for the item and for both groups.
  StretchToRoot(item);
  EXPECT_EQ(item->AlignVert(), avClient);
  EXPECT_EQ(inner->AlignVert(), avClient);
  EXPECT_EQ(outer->AlignVert(), avClient);
  control.resize(400, 600);
  control.show();
  Settle();
  // The memo takes the free height.
  EXPECT_GT(memo->height(), 350);
}

TEST_F(AppLayout, TabbedGroupsHoldPages) {
  TAppLayoutControl control;
  TAppLayoutGroup* tabs = control.Root()->AddGroup(QString(), ldTabbed);
  TAppLayoutGroup* first = tabs->AddGroup(QStringLiteral("Ogólne"), ldVertical);
  TAppLayoutGroup* second = tabs->AddGroup(QStringLiteral("Uwagi"), ldVertical);
  ASSERT_NE(tabs->Tabs(), nullptr);
  EXPECT_EQ(tabs->Tabs()->count(), 2);
  EXPECT_EQ(tabs->Tabs()->tabText(0), QStringLiteral("Ogólne"));
  EXPECT_TRUE(first->IsTabPage());
  // The tab already shows the caption, so a page draws neither frame nor caption.
  EXPECT_FALSE(first->DrawsFrame());
  EXPECT_FALSE(first->DrawsCaption());
  // A hidden page keeps its index: it is still tab 1, and can be selected under that number once
  // visible again.
  second->SetVisible(false);
  EXPECT_FALSE(tabs->Tabs()->isTabVisible(1));
  tabs->SelectPage(1);
  second->SetVisible(true);
  tabs->SelectPage(1);
  EXPECT_EQ(tabs->SelectedPage(), 1);
  second->SetCaption(QStringLiteral("Opis"));
  EXPECT_EQ(tabs->Tabs()->tabText(1), QStringLiteral("Opis"));
}

TEST_F(AppLayout, FilterComboChoosesOnlyListedItems) {
  TAppFilterCombo combo;
  PrepareFixedCombo(&combo, {QStringLiteral("Łódź"), QStringLiteral("Łęczyca"), QStringLiteral("Kraków")});
  // A plain QComboBox selects its first entry when filled; here nothing may count as chosen yet.
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.maxVisibleItems(), 20);
  EXPECT_EQ(combo.completer()->filterMode(), Qt::MatchContains);
  // The text differs from the entry in case only. Commit() still finds index 2 and puts the
  // entry's own spelling into the field.
  combo.lineEdit()->setText(QStringLiteral("kraków"));
  EXPECT_TRUE(combo.Commit());
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.currentText(), QStringLiteral("Kraków"));
  // An unlisted text is refused, and the field goes back to the entry that is still selected.
  combo.lineEdit()->setText(QStringLiteral("Gdańsk"));
  EXPECT_FALSE(combo.Commit());
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("Kraków"));
  // The list narrows to what contains the typed text.
  combo.completer()->setCompletionPrefix(QStringLiteral("ód"));
  // Only "Łódź" contains "ód"; in "Kraków" a "w" follows the "ó". Matching from the start of the
  // entry would find none.
  EXPECT_EQ(combo.completer()->completionCount(), 1);
}

TEST_F(AppLayout, GroupCaptionsStandOnWhatLiesBehindTheGroup) {
  // A tab page is lighter than the window in the dark appearance; the
  // caption of a group on it has no patch of the window colour.
  for (const TAppThemeMode mode : {tmLight, tmDark}) {
    SCOPED_TRACE(mode == tmDark ? "dark" : "light");
    SetThemeMode(mode, false);
    TAppLayoutControl control;
    TAppLayoutGroup* tabs = control.Root()->AddGroup(QString(), ldTabbed);
    TAppLayoutGroup* page = tabs->AddGroup(QStringLiteral("Dane"), ldVertical);
    TAppLayoutGroup* group = page->AddGroup(QStringLiteral("Logowanie"), ldVertical);
    group->AddItem(new QLineEdit, QStringLiteral("Login:"), ahClient);
    control.resize(400, 240);
    control.show();
    Settle();
    // Widget coordinates are used directly as image pixels below, which holds at a device pixel
    // ratio of 1.
    const QImage image = control.grab().toImage();
    const QPoint origin = group->mapTo(&control, QPoint(0, 0));
    // Above the frame's top line, before the caption's text and beyond it.
    const QColor behind = image.pixelColor(origin + QPoint(group->width() - 4, 1));
    const QColor caption = image.pixelColor(origin + QPoint(LayoutGroupPadding + 1, 1));
    EXPECT_EQ(caption.name(), behind.name());
    // The frame is drawn beside the caption.
    const int line = group->fontMetrics().height() / 2;
    EXPECT_NE(image.pixelColor(origin + QPoint(group->width() - 20, line)).name(), behind.name());
  }
}

} // namespace WASTRIX_TEST_UNIT
