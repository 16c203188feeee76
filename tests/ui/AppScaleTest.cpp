/*
 * Checks how a window scale is chosen, stored and applied to windows that are already built. The
 * scale is one value for the whole program: setting it rescales open windows, calls the listeners
 * and, when asked to, stores the percentage. Most size checks go through a small sample window
 * that is built at design size, scaled as its last step and then turned into text, so that two
 * windows can be compared as a whole. The tests in the AppScaleRules group cover the plain
 * calculations and need no fixture.
 */
#include "UiTestKit.h"
#include "uScopedHook.h"

#include "uAppCodeForm.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>
#include <sstream>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppScale : public TUiTest {};

const QString Key = QString::fromLatin1(AppSettings::ProgramRoot);

// A small designed window: fonts of its own, fixed and minimum sizes, icon
// sizes, layout margins and spacings, a size given by the program.
std::unique_ptr<QDialog> BuildWindow() {
  auto window = std::make_unique<QDialog>();
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(11, 11, 11, 11);
  layout->setSpacing(6);
  auto* title = new QLabel(QStringLiteral("Karty przekazania odpadów"), window.get());
  title->setObjectName(QStringLiteral("title"));
  QFont font = title->font();
  // The title has a size of its own and inherits none from the window, so it has to be scaled by
  // itself.
  font.setPointSize(18);
  font.setBold(true);
  title->setFont(font);
  layout->addWidget(title);
  auto* bold = new QLabel(QStringLiteral("Pogrubiony"), window.get());
  bold->setObjectName(QStringLiteral("bold"));
  QFont boldFont = bold->font();
  // Marks only the weight as set. The size is still inherited from the window, so scaling this
  // label separately would count the scale twice.
  boldFont.setBold(true);
  bold->setFont(boldFont);
  layout->addWidget(bold);
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(9);
  form->setVerticalSpacing(5);
  auto* edit = new QLineEdit(window.get());
  edit->setObjectName(QStringLiteral("edit"));
  edit->setMinimumWidth(70);
  form->addRow(QStringLiteral("Numer"), edit);
  layout->addLayout(form);
  auto* button = new QPushButton(QStringLiteral("Zapisz"), window.get());
  button->setObjectName(QStringLiteral("button"));
  button->setFixedSize(110, 32);
  button->setIconSize(QSize(16, 16));
  layout->addWidget(button);
  window->resize(640, 480);
  // Has to come last: the sizes set above are design sizes at 100 %, and this call brings them to
  // the current scale, so that 640 x 480 becomes 800 x 600 at 125 %.
  ApplyWindowScale(window.get());
  return window;
}

std::string Snapshot(QWidget* window) {
  std::ostringstream out;
  out << "window " << window->width() << "x" << window->height() << " font " << window->font().pointSizeF()
      << "\n";
  // Children are listed in the order they were created, so two snapshots match only for windows
  // built by the same steps.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    out << w->objectName().toStdString() << " font " << w->font().pointSizeF() << " min " << w->minimumWidth()
        << "x" << w->minimumHeight() << " max " << w->maximumWidth() << "x" << w->maximumHeight();
    if (auto* b = qobject_cast<QPushButton*>(w))
      out << " icon " << b->iconSize().width();
    out << "\n";
  }
  for (QLayout* l : window->findChildren<QLayout*>()) {
    const QMargins m = l->contentsMargins();
    out << "layout " << m.left() << "," << m.top() << "," << m.right() << "," << m.bottom();
    // A form layout has two spacings, and its spacing() gives -1 when they differ, as 9 and 5 do
    // here, which would hide a wrong value.
    if (auto* f = qobject_cast<QFormLayout*>(l))
      out << " spacing " << f->horizontalSpacing() << "/" << f->verticalSpacing();
    else
      out << " spacing " << l->spacing();
    out << "\n";
  }
  return out.str();
}

} // namespace

TEST(AppScaleRules, AutomaticChoiceFromTheScreen) {
  struct TCase {
    int Width, Height, Ppi, Expected;
  };
  // Neighbouring cases pin the limits: at 96 ppi a width of 2400 gives 150 % and 2399 only 125 %.
  // The 144 ppi cases stay at 100 % even for sizes that are enlarged at 96 ppi, and 0 ppi gives
  // the same answer as 96.
  const TCase cases[] = {
      {1920, 1080, 96, 125},  {1920, 1080, 144, 100}, {2560, 1440, 96, 150},
      {2560, 1440, 144, 100}, {1707, 960, 96, 100},   {1800, 1050, 96, 125},
      {2400, 1350, 96, 150},  {2399, 1350, 96, 125},  {1920, 1080, 0, 125},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(AutomaticWindowScale(c.Width, c.Height, c.Ppi), c.Expected)
        << c.Width << "x" << c.Height << " @" << c.Ppi;
  // The offscreen screen of the tests is small.
  EXPECT_EQ(AutomaticWindowScale(), 100);
}

TEST(AppScaleRules, TableRoutines) {
  EXPECT_EQ(WindowScaleIndex(100), 0);
  EXPECT_EQ(WindowScaleIndex(150), 2);
  EXPECT_EQ(WindowScaleIndex(110), -1);
  EXPECT_EQ(NormalizeWindowScale(125), 125);
  // A percentage outside the table falls back to 100, not to the nearest entry.
  EXPECT_EQ(NormalizeWindowScale(175), 100);
  EXPECT_EQ(FormatWindowScale(125), QStringLiteral("125%"));
  EXPECT_EQ(WindowScaleItems(),
            (QStringList{QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%")}));
  QComboBox combo;
  // This older entry must be gone after filling, hence a count of 3 and not 4.
  combo.addItem(QStringLiteral("stary"));
  FillWindowScaleItems(&combo);
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(1), QStringLiteral("125%"));
  // Halves are rounded away from zero: 13 * 150 / 100 = 19.5 gives 20, and -19.5 gives -20. A
  // divisor of zero gives -1 instead of a crash.
  EXPECT_EQ(MulDiv(13, 150, 100), 20);
  EXPECT_EQ(MulDiv(-13, 150, 100), -20);
  EXPECT_EQ(MulDiv(8, 125, 100), 10);
  EXPECT_EQ(MulDiv(5, 1, 0), -1);
}

TEST_F(AppScale, StoredScaleIsNormalised) {
  EXPECT_FALSE(StoredWindowScaleExists());
  EXPECT_EQ(ReadWindowScale(), 100);
  // With nothing stored, the starting scale is the automatic one, while ReadWindowScale answers a
  // plain 100.
  EXPECT_EQ(StartingWindowScale(), AutomaticWindowScale());

  AppSettings::WriteInteger(Key, QStringLiteral("SkalaOkien"), 110);
  EXPECT_EQ(ReadWindowScale(), 100);
  EXPECT_EQ(StartingWindowScale(), 100);
  AppSettings::WriteInteger(Key, QStringLiteral("SkalaOkien"), 150);
  EXPECT_EQ(StartingWindowScale(), 150);
  // Text that is not a number reads as 100, just like a percentage that is not in the table.
  AppSettings::WriteString(Key, QStringLiteral("SkalaOkien"), QStringLiteral("duża"));
  EXPECT_EQ(ReadWindowScale(), 100);

  SetWindowScale(110, true);
  EXPECT_EQ(WindowScale(), 100);
  // The value is normalised before it is stored, so 110 never reaches the settings.
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("SkalaOkien"), -1), 100);
}

TEST_F(AppScale, AnyPathOfChangesEndsAtTheSameSizesAndFonts) {
  // This window goes from 100 to 150 to 125, the other is built at 125, and both must end up
  // equal. Scaling each rounded result again would drift: a spacing of 5 becomes 7.5, so 8, and
  // then 8 * 125 / 150 = 6.67, so 7, while the direct way gives 6.25, so 6.
  auto viaDetour = BuildWindow();
  const std::string atDesign = Snapshot(viaDetour.get());
  SetWindowScale(150, false);
  SetWindowScale(125, false);
  auto direct = BuildWindow();
  EXPECT_EQ(Snapshot(viaDetour.get()), Snapshot(direct.get()));

  // The values themselves: 125 % of the design, rounded.
  auto* button = direct->findChild<QPushButton*>(QStringLiteral("button"));
  // 110 * 1.25 = 137.5 is rounded to 138, and the margins of 11 go from 13.75 to 14. The font size
  // of the title is not rounded: 18 * 1.25 stays 22.5.
  EXPECT_EQ(button->minimumSize(), QSize(138, 40));
  EXPECT_EQ(button->iconSize(), QSize(20, 20));
  EXPECT_DOUBLE_EQ(direct->findChild<QLabel*>(QStringLiteral("title"))->font().pointSizeF(), 22.5);
  EXPECT_EQ(direct->size(), QSize(800, 600));
  EXPECT_EQ(direct->layout()->contentsMargins(), QMargins(14, 14, 14, 14));
  // Asked about a child widget, it answers with the scale of the window around it.
  EXPECT_EQ(FormWindowScale(button), 125);
  // A label that set only its weight inherits the scaled size.
  EXPECT_DOUBLE_EQ(direct->findChild<QLabel*>(QStringLiteral("bold"))->font().pointSizeF(),
                   direct->font().pointSizeF());

  SetWindowScale(100, false);
  // The snapshot was taken before any change, so equality here means that no rounding is left over
  // from the way there and back.
  EXPECT_EQ(Snapshot(viaDetour.get()), atDesign);
  EXPECT_EQ(Snapshot(direct.get()), atDesign);
}

TEST_F(AppScale, ValueChangedByTheProgramIsTakenAsItStands) {
  SetWindowScale(125, false);
  auto window = BuildWindow();
  auto* button = window->findChild<QPushButton*>(QStringLiteral("button"));
  // Set at 125 %: 160 px stands for 128 px of the design.
  button->setFixedWidth(160);
  SetWindowScale(150, false);
  // 128 * 1.5 = 192. Had the old design width of 110 still been used, the result would be 165.
  EXPECT_EQ(button->minimumWidth(), 192);
  SetWindowScale(100, false);
  EXPECT_EQ(button->minimumWidth(), 128);
}

TEST_F(AppScale, SetWindowScaleStoresAndTellsListeners) {
  int saved = 0;
  const TScopedHook save(WindowScaleSaveHook, [&](int percent) { saved = percent; });
  QObject owner;
  int heard = 0;
  // The owner is the handle by which the listener is removed later. The lambda refers to a local
  // counter, so it must not stay registered after the test.
  AddScaleListener(&owner, [&] { ++heard; });
  SetWindowScale(150, true);
  EXPECT_EQ(saved, 150);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("SkalaOkien"), -1), 150);
  SetWindowScale(125, false);
  // With false the save hook is not called and still shows 150, but listeners are told all the
  // same.
  EXPECT_EQ(saved, 150);
  EXPECT_EQ(heard, 2);
  RemoveScaleListener(&owner);
  SetWindowScale(100, false);
  EXPECT_EQ(heard, 2);
}

TEST_F(AppScale, VisibleWindowKeepsItsCentreAndIsRunThroughTheShownSteps) {
  int fitted = 0;
  QDialog window;
  window.resize(400, 300);
  window.move(200, 200);
  window.show();
  const TScopedHook fit(WindowFitHook, [&](QWidget* w) {
    // The hook receives whichever window is being fitted, so only calls for this one are counted.
    if (w == &window)
      ++fitted;
  });
  SetWindowScale(150, false);
  EXPECT_EQ(window.size(), QSize(600, 450));
  // The centre (200 + 400 / 2, 200 + 300 / 2) stays where it was.
  EXPECT_EQ(window.pos(), QPoint(100, 125));
  EXPECT_EQ(fitted, 1);

  // Kept inside the work area.
  SetWindowScale(100, false);
  const QRect area = window.screen()->availableGeometry();
  // Leaves the 400 x 300 window about 10 px from the bottom right corner. Grown to 600 x 450
  // around its centre, it would stick out by about 90 px to the right and 65 px below, so it has
  // to be moved back inside.
  window.move(area.right() - 410, area.bottom() - 310);
  SetWindowScale(150, false);
  EXPECT_TRUE(area.contains(window.frameGeometry())) << window.frameGeometry().x();
}

TEST_F(AppScale, ListHeadersTakeTheFontOfTheScaleTheirWindowWasBuiltAt) {
  // Under X11 the platform gives header views a font of their class, which
  // Qt keeps apart from what the window passes on.
  const QFont application = QApplication::font();
  // Both cases are run because a class font takes precedence over the one inherited from the
  // window, so a header could pass without it and keep the wrong size with it.
  for (const bool classFont : {false, true}) {
    SCOPED_TRACE(classFont ? "header views have a class font" : "no class font");
    if (classFont)
      QApplication::setFont(application, "QHeaderView");
    SetWindowScale(150, false);
    {
      // The form lives in a block of its own, so it is gone before the scale returns to 100 for
      // the next round.
      TAppCodeForm form(nullptr, QStringLiteral("Lista"), QString());
      TAppGridView* view = nullptr;
      form.AddGrid(form.Body(), view, 100);
      TAppCodeForm::AddGridColumn(view, QStringLiteral("Kod odpadu"), TAppValueType::String, 90, false);
      form.AfterConstruction();
      form.show();
      QCoreApplication::processEvents();
      ASSERT_EQ(form.font().pixelSize(), 18);
      EXPECT_EQ(view->horizontalHeader()->font().pixelSize(), 18);
      // The viewport is a widget with its own font, and the header's sections are painted on it,
      // so it is checked separately.
      EXPECT_EQ(view->horizontalHeader()->viewport()->font().pixelSize(), 18);
      SetWindowScale(125, false);
      // The open form follows a change at run time as well: 18 px at 150 % stands for 12 px of the
      // design, and 12 * 1.25 = 15.
      EXPECT_EQ(view->horizontalHeader()->font().pixelSize(), 15);
    }
    SetWindowScale(100, false);
  }
  // The class fonts go with a font for the whole application.
  QApplication::setFont(application);
}

} // namespace WASTRIX_TEST_UNIT
