#pragma once
// Where the downloaded VAT white list is kept and whether it is downloaded
// at start, as installation-wide program parameters. A shared folder lets one
// computer download the list while the others use it.

#include "uProgramParameters.h"

#include <QString>

struct TWhiteListSettings {
  // Empty: each computer keeps the list in its own local folder.
  QString DataDirectory;
  bool AutoDownload = true;
};

inline constexpr int WhiteListMaxDirectoryLength = 240;

void DefaultWhiteListSettings(TWhiteListSettings& ASettings);
bool ValidateWhiteListSettings(const TWhiteListSettings& ASettings, QString& AMessage);
// Null parameters give the defaults.
TWhiteListSettings LoadWhiteListSettings(TProgramParameters* AParameters);
// Raises EProgramParameterError with the check's message, writing nothing.
void SaveWhiteListSettings(TProgramParameters* AParameters, const TWhiteListSettings& ASettings);
// Creates the folder when missing and proves that this computer can create
// and delete a file in it; an empty folder passes without touching the disk.
// The test file never stays behind when a step fails.
bool TestWhiteListDirectory(const QString& ADirectory, QString& AMessage);
