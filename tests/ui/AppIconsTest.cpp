/*
 * Tests the icon drawings, the logo and the window icon from both ends: the SVG text and the
 * rendered pixels. A table grouped by colour set is turned into a lookup by icon, against which
 * the parsed SVG of each icon is compared, while two icons are also pinned as complete strings.
 * Further tests render at fixed sizes and read single pixels, or compare whole images. The last
 * test writes a small icon theme to disk and switches Qt's process-wide theme settings to it, so
 * it has to put them back.
 */
#include "uAppIcons.h"
#include "uAppLogo.h"
#include "uAppScale.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <map>
#include <set>

namespace WASTRIX_TEST_UNIT {

namespace {

using TClasses = std::set<QString>;

// The colour classes each icon's drawing uses.
std::map<TAppIcon, TClasses> ExpectedClasses() {
  const QString black = QStringLiteral("Black"), blue = QStringLiteral("Blue"), red = QStringLiteral("Red"),
                green = QStringLiteral("Green"), yellow = QStringLiteral("Yellow");
  // Grouped by class set, so an icon belongs in exactly one row. An icon drawn in black and blue
  // goes in the row naming both, not in the two single-colour rows.
  const std::pair<TClasses, std::vector<TAppIcon>> table[] = {
      {{blue},
       {aiDatabase, aiTestConnection, aiContractor, aiUser, aiInfo, aiQuestion, aiRefresh, aiPrior, aiNext}},
      {{green}, {aiAdd, aiVerify, aiOk, aiSuccess, aiOkAll}},
      {{red}, {aiDelete, aiCancel, aiExit, aiNo, aiError, aiMinus}},
      {{yellow}, {aiDefault, aiFolder, aiLogin}},
      {{black}, {aiSearch}},
      {{black, blue}, {aiSave, aiDownload, aiUsers, aiLogout, aiSettings, aiEdit, aiUndock, aiDock}},
      {{black, yellow}, {aiPassword, aiWarning, aiProduct}},
      {{black, green}, {aiWaste}},
      {{blue, green}, {aiServer, aiExchangeRate}},
      {{blue, yellow}, {aiVehicle, aiMail, aiWarehouse}},
      {{black, blue, green}, {aiPrint, aiBoard}},
      {{black, blue, yellow}, {aiProject, aiBilling, aiAssembly}},
  };
  std::map<TAppIcon, TClasses> result;
  // emplace keeps the first entry and reports false for a repeated key, so an icon listed in two
  // rows fails here by name instead of silently keeping its first set.
  for (const auto& [classes, icons] : table)
    for (TAppIcon icon : icons)
      EXPECT_TRUE(result.emplace(icon, classes).second) << AppIconName(icon).toStdString();
  return result;
}

} // namespace

TEST(AppIcons, EveryIconFollowsTheTemplateAndUsesOnlyItsClasses) {
  const std::map<TAppIcon, TClasses> expected = ExpectedClasses();
  // A new icon without a row in the table stops the test here, before the lookup by at() below
  // could throw for it.
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(AppIconCount));
  const QString head = QString::fromLatin1(IconSvgHead);
  for (int i = 0; i < AppIconCount; ++i) {
    const auto icon = static_cast<TAppIcon>(i);
    SCOPED_TRACE(AppIconName(icon).toStdString());
    const QString svg = IconSvg(icon);
    ASSERT_TRUE(svg.startsWith(head));
    ASSERT_TRUE(svg.endsWith(QStringLiteral("</svg>")));
    EXPECT_TRUE(QSvgRenderer(svg.toUtf8()).isValid());

    // The fragment: only paths (and circles for the billing icon), each with
    // one of the five classes.
    const QString fragment = svg.mid(head.size(), svg.size() - head.size() - 6);
    // The fragment may hold several shapes side by side, but XML needs a single root, hence the f
    // element that the loop skips. The 6 taken off above is the length of the closing svg tag.
    QXmlStreamReader xml(QStringLiteral("<f>") + fragment + QStringLiteral("</f>"));
    TClasses used;
    int shapes = 0;
    // atEnd() also turns true on a parse error, so broken markup ends the loop early and has to be
    // caught by hasError() afterwards.
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement() || xml.name() == QStringLiteral("f"))
        continue;
      const QString name = xml.name().toString();
      EXPECT_TRUE(name == QStringLiteral("path") || (name == QStringLiteral("circle") && icon == aiBilling))
          << name.toStdString();
      // A shape without a class attribute adds an empty name, which no row of the table contains,
      // so the comparison of the sets fails.
      used.insert(xml.attributes().value(QStringLiteral("class")).toString());
      ++shapes;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(shapes, 0);
    // Equality works both ways: a colour missing from the drawing fails just as an unlisted one
    // does.
    EXPECT_EQ(used, expected.at(icon));
  }
}

// The head is spelled out here instead of taken from IconSvgHead. The test above compares against
// that constant and would still pass if its text changed; this one would not.
TEST(AppIcons, GivenIconsByteForByte) {
  const QString style =
      QStringLiteral("<style type=\"text/css\">.Black{fill:#727272;}.Blue{fill:#1177D7;}.Red{fill:#D11C1C;}"
                     ".Green{fill:#039C23;}.Yellow{fill:#FFB115;}</style>");
  const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                      "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
                                      "viewBox=\"0 0 32 32\">") +
                       style;
  EXPECT_EQ(
      IconSvg(aiAdd),
      head + QStringLiteral("<path class=\"Green\" d=\"M28,14H18V4h-4v10H4v4h10v10h4V18h10V14z\"/></svg>"));
  EXPECT_EQ(IconSvg(aiMinus), head + QStringLiteral("<path class=\"Red\" d=\"M28,14H4v4h24V14z\"/></svg>"));
}

TEST(AppIcons, ImagesDrawAtAnySizeAndFollowTheWindowScale) {
  const QIcon add = CreateIconImage(aiAdd);
  const QImage large = add.pixmap(QSize(64, 64)).toImage();
  EXPECT_EQ(large.size(), QSize(64, 64));
  // Pixel 32 of 64 is 16 in the 32-unit view box, where the two bars of the plus cross (14 to 18
  // each way), so it has the Green fill. Pixel 1 lies near 0.5, outside the shape, which starts at
  // 4.
  EXPECT_EQ(QColor(large.pixel(32, 32)), QColor(0x03, 0x9C, 0x23));
  EXPECT_EQ(qAlpha(large.pixel(1, 1)), 0);
  const QImage disabled = add.pixmap(QSize(64, 64), QIcon::Disabled).toImage();
  // QColor made from a pixel value ignores alpha, so the disabled image must differ in colour, not
  // merely be more transparent.
  EXPECT_NE(QColor(disabled.pixel(32, 32)), QColor(0x03, 0x9C, 0x23));

  QDialog window;
  auto* button = new QPushButton(QStringLiteral("Dodaj"), &window);
  // The scale is set on the window, not the button, and before the glyph is loaded: 16 at 150
  // percent gives the 24 expected below.
  EnsureScaleMarker(&window)->Percent = 150;
  LoadIconGlyph(button, aiAdd, 16);
  EXPECT_EQ(button->iconSize(), QSize(24, 24));
  EXPECT_FALSE(button->icon().isNull());
}

TEST(AppLogo, LogoIs128SquareWithAlpha) {
  const QPixmap logo = CreateLogoImage();
  EXPECT_EQ(logo.size(), QSize(128, 128));
  EXPECT_TRUE(logo.hasAlphaChannel());
  const QImage image = logo.toImage();
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(64, 64)), 255);
}

// The windows' icon: the theme's icon of the name given where the theme has
// one (the installed program's), the logo where it has none.
TEST(AppLogo, ProgramIconIsTheThemesIconOfThatNameElseTheLogo) {
  TTempDir icons;
  const QString theme = icons.File(QStringLiteral("hicolor"));
  ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/128x128/apps")));
  // Qt finds a theme's images through the directories its index.theme lists. The fixed size of 128
  // matches the size requested below, so the pixels can be compared without scaling.
  TestKit::WriteFile(theme + QStringLiteral("/index.theme"),
                     "[Icon Theme]\nName=Hicolor\nDirectories=128x128/apps\n\n"
                     "[128x128/apps]\nSize=128\nType=Fixed\n");
  QImage themed(128, 128, QImage::Format_ARGB32);
  themed.fill(QColor(0x12, 0x34, 0x56));
  ASSERT_TRUE(themed.save(theme + QStringLiteral("/128x128/apps/wastrix.png")));
  const QStringList paths = QIcon::themeSearchPaths();
  const QString name = QIcon::themeName();
  // Runs on an early return from a failed ASSERT too. Being declared after the temporary
  // directory, it is destroyed first, so Qt stops pointing at the directory before that object
  // goes.
  const auto restore = qScopeGuard([&] {
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(name);
  });
  QIcon::setThemeSearchPaths({icons.Path()});
  QIcon::setThemeName(QStringLiteral("hicolor"));

  // QImage equality requires the same format, so both sides are brought to ARGB32.
  const QImage logo = CreateLogoImage().toImage().convertToFormat(QImage::Format_ARGB32);
  // Only wastrix.png was written to the theme, so the second name finds nothing there and must
  // give the logo.
  const struct {
    const char* Name;
    QImage Expected;
  } cases[] = {{"wastrix", themed}, {"tabulon", logo}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QIcon icon = ProgramIcon(QString::fromLatin1(c.Name));
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.pixmap(QSize(128, 128)).toImage().convertToFormat(QImage::Format_ARGB32) == c.Expected);
  }
}

} // namespace WASTRIX_TEST_UNIT
