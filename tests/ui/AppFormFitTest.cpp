/*
 * Checks how windows are sized and placed around their content and the screen's work area. Most
 * tests build a form in code, show it with the fitting hook installed, let the event loop run and
 * then read the geometry. Simulated screens supply a known work area, and 640 by 480 is the
 * starting size that shrinking and growing are measured against. A few tests call the fitting
 * functions directly, where only the calculation matters or the form is never shown.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "OffscreenScreens.h"
#include "uAppCodeForm.h"
#include "uAppDialog.h"
#include "uAppFormFit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QTest>

#include <optional>

namespace WASTRIX_TEST_UNIT {

namespace {

// Installs the fitting hook for the length of each test. The optional lets it be created after the
// base SetUp and removed before the base TearDown, instead of living as long as the fixture
// object.
class AppFormFit : public TUiTest {
protected:
  void SetUp() override {
    TUiTest::SetUp();
    FFit.emplace(WindowFitHook, [](QWidget* form) { TAppFormFit::Fit(form); });
  }
  void TearDown() override {
    // Removed first, in the reverse order of SetUp, so that the base teardown runs without this
    // fitting callback.
    FFit.reset();
    TUiTest::TearDown();
  }
  std::optional<TScopedHook> FFit;
};

// Handling one round of events can queue further layout work, hence several passes. It doesn't
// wait for time to go by; tests that expect later growth use qWaitFor.
void Settle() {
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(AppFormFit, WrappingLabelWidths) {
  struct TCase {
    int Original, Scale, Width;
  };
  // Narrow labels get a default width, middling ones keep their own and wide ones are capped. At
  // 100 percent, 49 becomes 300, 50 stays and 800 becomes 600. The limits grow with the scale: at
  // 150 percent, 70 becomes 450, 75 stays and 1200 becomes 900.
  const TCase cases[] = {
      {40, 100, 300},  {49, 100, 300}, {50, 100, 50}, {420, 100, 420},
      {800, 100, 600}, {70, 150, 450}, {75, 150, 75}, {1200, 150, 900},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TAppFormFit::WrappingLabelWidth(c.Original, c.Scale), c.Width)
        << c.Original << " at " << c.Scale;
}

TEST_F(AppFormFit, ClampIntoTheArea) {
  const QRect area(0, 0, 800, 600);
  // The size fits, so only the position moves. The right edge would be at 1000, 200 too far, so x
  // goes from 700 to 500; the bottom is 100 too far, so y goes from 500 to 400.
  EXPECT_EQ(TAppFormFit::ClampInto(QRect(700, 500, 300, 200), area), QRect(500, 400, 300, 200));
  // Larger than the area both ways, so the size is cut to 800 by 600 as well as moved to the
  // corner.
  EXPECT_EQ(TAppFormFit::ClampInto(QRect(-50, -20, 900, 700), area), QRect(0, 0, 800, 600));
  EXPECT_EQ(TAppFormFit::ClampInto(QRect(10, 10, 100, 100), area), QRect(10, 10, 100, 100));
}

TEST_F(AppFormFit, CheckBoxesGetTheirCaptionWidth) {
  for (int scale : {100, 150}) {
    // Set before the form is built, so that its controls are created at the scale being measured.
    SetWindowScale(scale, false);
    TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
    QCheckBox* check = form.AddCheck(form.Body(), QStringLiteral("Aktywny"));
    TAppFormFit::MeasureControls(&form);
    const int text = QFontMetrics(check->font()).horizontalAdvance(QStringLiteral("Aktywny"));
    // The box and its gap need room beside the text: at least 30 pixels at 100 percent and 45 at
    // 150.
    EXPECT_GE(check->minimumWidth(), text + 30 * scale / 100) << scale;
  }
}

TEST_F(AppFormFit, ShrinksToTheContentHeightWithoutStretchableContent) {
  TOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
  TAppCodeForm plain(nullptr, QStringLiteral("Okno"), QString());
  // A single text row can't use spare height, so the window gives it up and ends below 480. The
  // width stays at 640.
  plain.AddText(plain.Body(), QStringLiteral("Nazwa:"), 50, 0);
  plain.move(200, 200);
  plain.show();
  Settle();
  EXPECT_LT(plain.height(), 480);
  EXPECT_EQ(plain.width(), 640);
  // The shrunk window keeps its vertical centre.
  EXPECT_GT(plain.frameGeometry().top(), 200);

  TAppCodeForm memo(nullptr, QStringLiteral("Okno"), QString());
  // A memo can take up spare height, so this window keeps its full starting size.
  memo.AddMemo(memo.Body(), QStringLiteral("Uwagi:"), 80);
  memo.show();
  Settle();
  EXPECT_EQ(memo.size(), QSize(640, 480));
  EXPECT_TRUE(TAppFormFit::HasStretchableContent(&memo));
  EXPECT_FALSE(TAppFormFit::HasStretchableContent(&plain));
}

TEST_F(AppFormFit, LargeContentStopsAtTheWorkArea) {
  TOffscreenScreens screens({QRect(0, 0, 800, 600)});
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  for (int i = 0; i < 40; ++i)
    form.AddText(form.Body(), QStringLiteral("Pole %1:").arg(i), 50, 0);
  // Deliberately taller than the 600 pixel work area. Qt won't size a widget below its minimum, so
  // the window can fit only if the minimum comes down too.
  form.setMinimumHeight(700);
  form.show();
  Settle();
  EXPECT_EQ(form.frameGeometry().height(), 600);
  EXPECT_TRUE(QRect(0, 0, 800, 600).contains(form.frameGeometry()));
  // The minimum was lowered to the work area.
  EXPECT_LE(form.minimumHeight(), 600);
  EXPECT_TRUE(TAppFormFit::IsSizeable(&form));
}

TEST_F(AppFormFit, MessageDialogKeepsItsFixedFrame) {
  TfrmAppDialog dialog;
  dialog.Prepare(MakeDialogOptions(dkInformation, QStringLiteral("Zapisano."), QString()));
  EXPECT_TRUE(TAppFormFit::IsDialogWindow(&dialog));
  dialog.show();
  Settle();
  // Read after showing and settling, once the fitting has had its chance to alter the frame.
  EXPECT_FALSE(TAppFormFit::IsSizeable(&dialog));
  dialog.hide();
}

TEST_F(AppFormFit, ContentThatGrowsLaterGrowsTheWindow) {
  TOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  form.AddMemo(form.Body(), QStringLiteral("Uwagi:"), 80);
  form.move(300, 250);
  form.show();
  Settle();
  // Fixes the starting point: the growth awaited below must come from the added rows, not from the
  // first showing.
  ASSERT_EQ(form.size(), QSize(640, 480));
  const QRect before = form.frameGeometry();
  for (int i = 0; i < 15; ++i)
    form.AddText(form.Body(), QStringLiteral("Pole %1:").arg(i), 50, 0);
  // The rows are added to a window already on screen and the test doesn't call Fit, so the growth
  // arrives through the event loop. The wait ends as soon as the height passes 480.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.height() > 480; }, 2000));
  // The width matched: the left edge stays; the height grew about the centre.
  EXPECT_EQ(form.frameGeometry().left(), before.left());
  EXPECT_EQ(form.width(), 640);
  // The tolerance of 2 pixels leaves room for rounding when the added height is split between top
  // and bottom.
  EXPECT_NEAR(form.frameGeometry().center().y(), before.center().y(), 2);
  EXPECT_LE(form.frameGeometry().height(), 1000);
  EXPECT_NE(TAppFormFitMarker::Find(&form), nullptr);
  EXPECT_GT(TAppFormFit::MinimumWindowSize(&form).height(), 0);
}

TEST_F(AppFormFit, TabPagesCountForTheMinimum) {
  // Only the second page varies with rows; the first always has one. A difference between two
  // built forms can therefore come only from the page that isn't selected.
  const auto build = [](TAppCodeForm& form, int rows) {
    TAppLayoutGroup* tabs = form.AddGroup(form.Body(), QString(), ldTabbed);
    TAppLayoutGroup* first = form.AddGroup(tabs, QStringLiteral("Mała"), ldVertical);
    form.AddText(first, QStringLiteral("A:"), 10, 0);
    TAppLayoutGroup* second = form.AddGroup(tabs, QStringLiteral("Druga"), ldVertical);
    for (int i = 0; i < rows; ++i)
      form.AddText(second, QStringLiteral("Pole %1:").arg(i), 10, 0);
    return tabs;
  };
  TAppCodeForm small(nullptr, QStringLiteral("Okno"), QString());
  build(small, 1);
  TAppCodeForm large(nullptr, QStringLiteral("Okno"), QString());
  TAppLayoutGroup* tabs = build(large, 10);
  EXPECT_EQ(tabs->SelectedPage(), 0);
  // Laying out every page must not leave another one selected, so the selection is compared before
  // and after.
  TAppFormFit::LayoutAllTabs(&large);
  EXPECT_EQ(tabs->SelectedPage(), 0);
  // The page not selected still counts.
  EXPECT_GT(TAppFormFit::ContentMinimum(&large).height(), TAppFormFit::ContentMinimum(&small).height());
}

TEST_F(AppFormFit, DockedWindowsWrapTheirPlainRows) {
  QWidget host;
  // Owned by host through Qt's parent link, so it needs no delete.
  auto* form = new TAppCodeForm(&host, QStringLiteral("Okno"), QString());
  // Turns the form into an embedded child of host instead of a window of its own, which is the
  // case under test.
  form->setWindowFlags(Qt::Widget);
  EnsureScaleMarker(form);
  TAppLayoutGroup* row = form->AddPanel(form->Body(), ldHorizontal);
  form->AddText(row, QStringLiteral("Od:"), 10, 80);
  form->AddText(row, QStringLiteral("Do:"), 10, 80);
  TAppLayoutGroup* withMemo = form->AddPanel(form->Body(), ldHorizontal);
  form->AddText(withMemo, QStringLiteral("Kod:"), 10, 80);
  form->AddMemo(withMemo, QStringLiteral("Opis:"), 40);
  const QSize before = form->size();
  // Called directly because nothing is shown in this test.
  TAppFormFit::Fit(form);
  EXPECT_EQ(row->WrapMode(), wmImmediateChildren);
  // A memo in the row is enough to keep it from wrapping; only the row of plain edits is switched.
  EXPECT_EQ(withMemo->WrapMode(), wmParentManaged);
  // The space of a docked form is its host's business, so fitting must leave the size alone.
  EXPECT_EQ(form->size(), before);
}

TEST_F(AppFormFit, TheWindowCannotBeMadeSmallerThanItsContent) {
  TOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  for (int i = 0; i < 8; ++i)
    form.AddText(form.Body(), QStringLiteral("Pole %1:").arg(i), 50, 0);
  form.show();
  Settle();
  // The pointer is kept across the growth below and read again at the end, so the marker has to be
  // updated in place. The old minimum is copied out for comparison.
  const TAppFormFitMarker* marker = TAppFormFitMarker::Find(&form);
  ASSERT_TRUE(marker);
  const QSize minimum(marker->MinClientWidth, marker->MinClientHeight);
  // Makes sure the resize to a height of 108 really asks for less than the minimum.
  ASSERT_GT(minimum.height(), 108);
  EXPECT_EQ(form.minimumSize(), minimum);
  form.resize(70, 108);
  EXPECT_GE(form.width(), minimum.width());
  EXPECT_GE(form.height(), minimum.height());

  // Content that grows raises the minimum with it.
  for (int i = 8; i < 20; ++i)
    form.AddText(form.Body(), QStringLiteral("Pole %1:").arg(i), 50, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.minimumHeight() > minimum.height(); }, 2000));
  EXPECT_EQ(form.minimumHeight(), marker->MinClientHeight);
  EXPECT_GE(form.height(), form.minimumHeight());
}

TEST_F(AppFormFit, AMaximisedWindowReturnsIntoTheWorkArea) {
  TOffscreenScreens screens({QRect(0, 0, 1600, 1000)});
  TAppCodeForm form(nullptr, QStringLiteral("Okno"), QString());
  form.AddMemo(form.Body(), QStringLiteral("Uwagi:"), 80);
  form.show();
  Settle();
  // Moved off the screen before maximising, so that the geometry remembered for restoring lies
  // outside the work area. The two assertions below confirm this starting state.
  form.move(-2000, 1500);
  form.showMaximized();
  Settle();
  ASSERT_TRUE(form.isMaximized());
  ASSERT_FALSE(QRect(0, 0, 1600, 1000).contains(form.normalGeometry()));
  // Must correct the remembered geometry while the window stays maximised. Otherwise showNormal
  // would bring it back out of reach.
  TAppFormFit::Fit(&form);
  EXPECT_TRUE(form.isMaximized());
  EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(form.normalGeometry())) << form.normalGeometry().x();
  form.showNormal();
  Settle();
  EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(form.frameGeometry()));
}

} // namespace WASTRIX_TEST_UNIT
