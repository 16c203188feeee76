/*
 * Checks the theme from the stored mode to the colours on screen: how stored numbers are read, how
 * a change of mode or desktop reaches listeners, palettes and text colours, and how the desktop
 * portal's values are decoded. A fake colour scheme takes the desktop's place, so a test can turn
 * it dark or light at will. Listener calls are counted across one long sequence, so each step
 * there depends on the mode and desktop left by the step before.
 */
#include "UiTestKit.h"

#include "uAppLabelCopy.h"

#include <QDBusVariant>
#include <QLabel>
#include <QStyle>
#include <QToolTip>

namespace WASTRIX_TEST_UNIT {

namespace {

class AppTheme : public TUiTest {};

const QString Key = QString::fromLatin1(AppSettings::ProgramRoot);

} // namespace

TEST_F(AppTheme, StoredModeBounds) {
  EXPECT_EQ(ReadThemeMode(), tmSystem);
  struct TCase {
    int Stored;
    TAppThemeMode Expected;
  };
  // Numbers outside 0 to 2 fall back to the system mode and are not clamped: 3 and 5 do not become
  // dark, nor does -1 become light.
  for (const TCase& c : {TCase{0, tmSystem}, TCase{1, tmLight}, TCase{2, tmDark}, TCase{5, tmSystem},
                         TCase{-1, tmSystem}, TCase{3, tmSystem}}) {
    AppSettings::WriteInteger(Key, QStringLiteral("TrybWygladu"), c.Stored);
    EXPECT_EQ(ReadThemeMode(), c.Expected) << c.Stored;
  }
  AppSettings::WriteString(Key, QStringLiteral("TrybWygladu"), QStringLiteral("ciemny"));
  EXPECT_EQ(ReadThemeMode(), tmSystem);
  WriteThemeMode(tmDark);
  // The default of -1 is no valid mode, so a value that was never written cannot pass for the
  // stored 2.
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("TrybWygladu"), -1), 2);
  EXPECT_EQ(ThemeModeItems(),
            (QStringList{ThemeModeCaption(tmSystem), QStringLiteral("Jasny"), QStringLiteral("Ciemny")}));
}

TEST_F(AppTheme, ModeChangesCallListenersAndFollowTheDesktop) {
  auto source = std::make_unique<TFakeColorScheme>();
  // Ownership moves into SetSystemColorScheme; this raw pointer stays usable only until another
  // scheme replaces the fake at the end of the test.
  TFakeColorScheme* desktop = source.get();
  SetSystemColorScheme(std::move(source));
  QObject owner;
  int heard = 0;
  AddThemeListener(&owner, [&] { ++heard; });

  // From light to "follow the system" on a light desktop: the colours stay,
  // the listeners still hear of the new mode, the mode is stored.
  SetThemeMode(tmSystem, true);
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(IsDarkTheme());
  EXPECT_EQ(AppSettings::ReadInteger(Key, QStringLiteral("TrybWygladu"), -1), 0);

  // The desktop turns dark while the program runs: everything turns dark.
  QLabel label(QStringLiteral("Stan"));
  // The flag and the listeners follow within Set itself, while the palettes are read only after
  // the events have been processed.
  desktop->Set(true);
  EXPECT_TRUE(IsDarkTheme());
  EXPECT_EQ(heard, 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), DarkPalette().color(QPalette::Window));
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xE6, 0xE6, 0xE6));
  EXPECT_EQ(ErrorTextColor(), QColor(0xFF, 0x6B, 0x6B));
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0x38, 0x38, 0x38));

  // In the light mode the desktop's changes change nothing.
  SetThemeMode(tmLight, false);
  EXPECT_EQ(heard, 3);
  EXPECT_FALSE(IsDarkTheme());
  EXPECT_EQ(ErrorTextColor(), QColor(0xD1, 0x1C, 0x1C));
  // Two changes, so that both directions are tried and the desktop ends dark while the program
  // stays light.
  desktop->Set(false);
  desktop->Set(true);
  EXPECT_EQ(heard, 3);
  EXPECT_FALSE(IsDarkTheme());

  // The same mode again: nothing to tell.
  SetThemeMode(tmLight, false);
  EXPECT_EQ(heard, 3);
  SetThemeMode(tmDark, false);
  EXPECT_EQ(heard, 4);
  EXPECT_EQ(InfoTextColor(), QColor(0xE6, 0xE6, 0xE6));
  EXPECT_EQ(WarningTextColor(), QColor(0xFC, 0xE1, 0x00));
  EXPECT_EQ(SuccessTextColor(), QColor(0x6C, 0xCB, 0x5F));

  // Leaves a fresh fake behind in place of the one turned dark; desktop must not be used after
  // this.
  SetSystemColorScheme(std::make_unique<TFakeColorScheme>());
}

TEST_F(AppTheme, InitializeAppearanceIsIdempotent) {
  // The same address after two more calls shows that the label copying was not set up anew.
  TAppLabelCopyEvents* copy = LabelCopyEvents();
  InitializeAppearance();
  InitializeAppearance();
  EXPECT_EQ(LabelCopyEvents(), copy);
  EXPECT_TRUE(IsWindowHookInstalled());
  EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
  EXPECT_TRUE(LoadQtTranslations());
  // Without a loaded translator translate() returns its source text, "Cancel".
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Anuluj"));
}

TEST(AppColorScheme, PortalValues) {
  EXPECT_EQ(TPortalColorScheme::DarkFromPortalValue(QVariant(1u)), std::optional<bool>(true));
  EXPECT_EQ(TPortalColorScheme::DarkFromPortalValue(QVariant(0u)), std::optional<bool>(false));
  EXPECT_EQ(TPortalColorScheme::DarkFromPortalValue(QVariant(2u)), std::optional<bool>(false));
  // The number may arrive boxed more than once: both QDBusVariant layers have to come off before
  // the 1 can be read as dark.
  const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))));
  EXPECT_EQ(TPortalColorScheme::DarkFromPortalValue(wrapped), std::optional<bool>(true));
  // An unknown number or a text gives no answer at all, which callers can tell apart from a plain
  // "light".
  EXPECT_EQ(TPortalColorScheme::DarkFromPortalValue(QVariant(7u)), std::nullopt);
  EXPECT_EQ(TPortalColorScheme::DarkFromPortalValue(QVariant(QStringLiteral("dark"))), std::nullopt);
  // Without a session bus the desktop counts as light.
  TPortalColorScheme portal;
  EXPECT_FALSE(portal.PrefersDark());
}

} // namespace WASTRIX_TEST_UNIT
