#pragma once
// The choice of a waste code from the local copy of the waste catalogue,
// filtered as the user types. The register is asked only to download the
// catalogue again: on request, or at opening when the local copy is empty
// and the company's register settings are complete.

#include "uAppCodeForm.h"
#include "uBdoUi.h"

#include <QList>

#include <functional>
#include <memory>

class TBdoKeyedGrid;

// The waste-code hook of the editors; true when the user picked.
using TBdoWasteCodePickFunc = std::function<bool(TBdoWasteCode& ACode)>;

inline constexpr int BdoWasteCodePickClientWidth = 900;
inline constexpr int BdoWasteCodePickClientHeight = 560;

class TfrmBdoWasteCodePick : public TAppCodeForm {
  Q_OBJECT
public:
  TfrmBdoWasteCodePick(QWidget* AOwner, const TBdoContext& AContext, const QString& ASearch,
                       bool AAutoDownload);
  ~TfrmBdoWasteCodePick() override;

  // Modal, with the automatic download; true and the chosen entry when the
  // user chose one with an id, otherwise false and an empty ACode.
  static bool Execute(const TBdoContext& AContext, TBdoWasteCode& ACode, const QString& ASearch);
  // The default hook: Execute with an empty search text.
  static TBdoWasteCodePickFunc DefaultPick(const TBdoContext& AContext);

  bool DownloadCatalog();
  void SetSearchText(const QString& AText);
  int SelectedIndex() const;
  bool Choose();

  const QList<TBdoWasteCode>& All() const { return FAll; }
  const QList<TBdoWasteCode>& Visible() const { return FVisible; }
  const TBdoWasteCode& Selected() const { return FSelected; }
  QString InfoText() const;

  QWidget* InitialFocusControl() override;

  QLineEdit* FSearch = nullptr;
  QPushButton* FDownloadButton = nullptr;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  TAppLabel* FInfo = nullptr;
  QPushButton* FChooseButton = nullptr;

private:
  void Filter();
  void UpdateChoose();

  TBdoContext FContext;
  QList<TBdoWasteCode> FAll;
  QList<TBdoWasteCode> FVisible;
  TBdoWasteCode FSelected;
  std::unique_ptr<TBdoKeyedGrid> FKeyed;
};
