#pragma once
// The shell's opening replaced for the life of the object: nothing starts, the
// local files asked for are kept, and the answer is the one the test sets.

#include "uAppShell.h"
#include "uScopedHook.h"

#include <QStringList>

class TFakeShell {
public:
  QStringList Opened;
  bool Succeeds = true;

private:
  const TScopedHook FHook{ShellOpenHook, [this](const QUrl& AUrl) {
                            Opened.append(AUrl.toLocalFile());
                            return Succeeds;
                          }};
};
