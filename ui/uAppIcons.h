#pragma once
// The program's own icons: 46 SVG documents on a 32 x 32 canvas, all drawn
// from one template with five colour classes, compiled in as resources.

#include "uAppError.h"

#include <QByteArray>
#include <QIcon>
#include <QString>

class QAbstractButton;

// An image of the program's resources could not be loaded.
WASTRIX_DECLARE_ERROR(EAppResourceError, EAppError);

enum TAppIcon {
  aiDatabase,
  aiAdd,
  aiDelete,
  aiDefault,
  aiTestConnection,
  aiSave,
  aiCancel,
  aiFolder,
  aiSearch,
  aiVerify,
  aiDownload,
  aiContractor,
  aiServer,
  aiUser,
  aiUsers,
  aiPassword,
  aiLogin,
  aiLogout,
  aiInfo,
  aiExit,
  aiOk,
  aiNo,
  aiQuestion,
  aiWarning,
  aiError,
  aiSuccess,
  aiExchangeRate,
  aiSettings,
  aiEdit,
  aiOkAll,
  aiVehicle,
  aiPrint,
  aiUndock,
  aiDock,
  aiRefresh,
  aiPrior,
  aiNext,
  aiProject,
  aiBoard,
  aiMail,
  aiBilling,
  aiProduct,
  aiWarehouse,
  aiAssembly,
  aiWaste,
  aiMinus,
};

inline constexpr int AppIconCount = aiMinus + 1;

// The template every icon document follows: this head, the icon's own
// fragment, "</svg>".
inline constexpr const char* IconSvgHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">"
    "<style type=\"text/css\">.Black{fill:#727272;}.Blue{fill:#1177D7;}.Red{fill:#D11C1C;}"
    ".Green{fill:#039C23;}.Yellow{fill:#FFB115;}</style>";
inline constexpr const char* IconSvgTail = "</svg>";

// "aiDatabase", ...
QString AppIconName(TAppIcon icon);

// The document compiled into the resources, as the icon set's checks read
// it; raises EAppResourceError when it is missing.
QString IconSvg(TAppIcon icon);

// A new icon drawn from the SVG at any size (greyed when disabled). Raises
// EAppResourceError when the document cannot be read.
QIcon CreateIconImage(TAppIcon icon);

// Gives a button the icon at `size` pixels of the 100 % design (the windows
// use 16), scaled to the button's window.
void LoadIconGlyph(QAbstractButton* button, TAppIcon icon, int size);

// Registers the compiled-in images (idempotent).
void InitAppResources();
