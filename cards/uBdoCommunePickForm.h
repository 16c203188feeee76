#pragma once
// The search of a commune of the TERYT register by name, through the
// register's municipal service, and the choice of one.

#include "uAppCodeForm.h"
#include "uBdoMunicipal.h"
#include "uBdoUi.h"

#include <QList>

#include <functional>
#include <memory>

class TBdoKeyedGrid;
class TBdoWindowClient;

// The commune hook of the municipal editors; true when the user picked.
using TBdoCommunePickFunc = std::function<bool(TBdoCommune& ACommune)>;

inline constexpr int BdoCommunePickClientWidth = 820;
inline constexpr int BdoCommunePickClientHeight = 500;

class TfrmBdoCommunePick : public TAppCodeForm {
  Q_OBJECT
public:
  TfrmBdoCommunePick(QWidget* AOwner, const TBdoContext& AContext, const QString& ACaption);
  ~TfrmBdoCommunePick() override;

  // Modal; true when closed with OK, with the chosen commune.
  static bool Execute(const TBdoContext& AContext, TBdoCommune& ACommune, const QString& ACaption);
  static TBdoCommunePickFunc DefaultPick(const TBdoContext& AContext, const QString& ACaption);

  bool Search(const QString& AText);
  bool SelectCommune(int AIndex);
  int SelectedIndex() const;
  bool Choose();

  const QList<TBdoCommune>& Communes() const { return FCommunes; }
  const TBdoCommune& Selected() const { return FSelected; }

  QWidget* InitialFocusControl() override;

  QLineEdit* FSearch = nullptr;
  QPushButton* FSearchButton = nullptr;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  QPushButton* FChooseButton = nullptr;

private:
  void UpdateChoose();

  TBdoContext FContext;
  std::unique_ptr<TBdoWindowClient> FApi;
  QList<TBdoCommune> FCommunes;
  TBdoCommune FSelected;
  std::unique_ptr<TBdoKeyedGrid> FKeyed;
};
