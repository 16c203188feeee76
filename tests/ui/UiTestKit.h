/*
 * Gives each window test the same starting state: Reset runs before and after the test body,
 * clearing the hooks, main window, exception handler, scale and theme that all windows share. A
 * fake colour scheme lets a test switch dark mode and announce it.
 */
#pragma once
// Shared state of the window framework put back around every test, and a
// desktop colour scheme the tests control.

#include "uAppColorScheme.h"
#include "uAppFormHeader.h"
#include "uAppScale.h"
#include "uAppSettings.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"

#include <gtest/gtest.h>

#include <QApplication>

class TFakeColorScheme : public TSystemColorScheme {
public:
  bool Dark = false;
  bool PrefersDark() override { return Dark; }
  void Set(bool dark) {
    Dark = dark;
    Q_EMIT Changed();
  }
};

class TUiTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeAppearance();
    Reset();
  }
  void TearDown() override { Reset(); }

  static void Reset() {
    WindowShowingHook = {};
    WindowFitHook = {};
    WindowPlacementHook = {};
    WindowHoldHook = {};
    WindowHiddenHook = {};
    WindowScaleSaveHook = {};
    SetWindowScale(100, false);
    SetHeaderCompanyText(QString());
    SetAppMainWindow(nullptr);
    SetUnhandledExceptionHandler({});
    SetThemeMode(tmLight, false);
    // Stored values outlive the globals reset above, so they are deleted too; otherwise a later
    // read could bring back another test's scale or look.
    const QString key = QString::fromLatin1(AppSettings::ProgramRoot);
    AppSettings::DeleteValue(key, QStringLiteral("SkalaOkien"));
    AppSettings::DeleteValue(key, QStringLiteral("TrybWygladu"));
  }
};
