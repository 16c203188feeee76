/*
 * Starts the program as a child process with no display configured and expects an orderly exit
 * with code 1 and a Polish explanation on standard error.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace WASTRIX_TEST_UNIT {

namespace {

TEST(WastrixProgram, WithoutADisplaySaysSoAndFails) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Removed from the inherited copy so a desktop session, or a preset Qt platform plugin, cannot
  // let the child start normally.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(WASTRIX_PROGRAM_FILE), {});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError())
                  .startsWith(u"Wastrix: brak ekranu - program potrzebuje środowiska graficznego"_qs));
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
