#pragma once
// The search of a company in the register by name, NIP or register number,
// and, when the caller wants one, the choice of one of its places of
// business. Everything is read live from the register; nothing is kept.

#include "uAppCodeForm.h"
#include "uBdoUi.h"

#include <QList>

#include <functional>
#include <memory>

class TBdoKeyedGrid;
class TBdoWindowClient;

// The company hook of the card editors; true when the user picked. AEup is
// empty when no place was wanted.
using TBdoCompanyPickFunc = std::function<bool(bool AWithEup, TBdoCompany& ACompany, TBdoEup& AEup)>;

inline constexpr int BdoCompanyPickClientWidth = 900;
inline constexpr int BdoCompanyPickClientHeight = 620;
inline constexpr int BdoCompanyPickCompactHeight = 520;

class TfrmBdoCompanyPick : public TAppCodeForm {
  Q_OBJECT
public:
  TfrmBdoCompanyPick(QWidget* AOwner, const TBdoContext& AContext, bool AWithEup, const QString& ACaption);
  ~TfrmBdoCompanyPick() override;

  // Modal; true when closed with OK, with the chosen company and place.
  static bool Execute(const TBdoContext& AContext, bool AWithEup, TBdoCompany& ACompany, TBdoEup& AEup,
                      const QString& ACaption);
  // The default hook over a context, with the editor's caption.
  static TBdoCompanyPickFunc DefaultPick(const TBdoContext& AContext, const QString& ACaption);

  bool Search(const QString& AText);
  bool SelectCompany(int AIndex);
  bool LoadEups();
  bool SelectEup(int AIndex);
  int SelectedCompanyIndex() const;
  int SelectedEupIndex() const;
  bool Choose();

  const QList<TBdoCompany>& Companies() const { return FCompanies; }
  const QList<TBdoEup>& Eups() const { return FEups; }
  const QString& LoadedEupsFor() const { return FLoadedEupsFor; }
  const TBdoCompany& SelectedCompany() const { return FSelectedCompany; }
  const TBdoEup& SelectedEup() const { return FSelectedEup; }
  // The window's client (for the tests of its lifetime).
  TBdoWindowClient& Client() const { return *FApi; }

  QWidget* InitialFocusControl() override;

  QLineEdit* FSearch = nullptr;
  QPushButton* FSearchButton = nullptr;
  TAppGrid* FCompanyGrid = nullptr;
  TAppGridView* FCompanyView = nullptr;
  TAppGrid* FEupGrid = nullptr;
  TAppGridView* FEupView = nullptr;
  QPushButton* FChooseButton = nullptr;

private:
  void FillCompanies();
  void FillEups();
  void CompanyFocused();
  void UpdateChoose();

  TBdoContext FContext;
  std::unique_ptr<TBdoWindowClient> FApi;
  bool FWithEup = false;
  QList<TBdoCompany> FCompanies;
  QList<TBdoEup> FEups;
  QString FLoadedEupsFor;
  TBdoCompany FSelectedCompany;
  TBdoEup FSelectedEup;
  std::unique_ptr<TBdoKeyedGrid> FCompanyKeyed;
  std::unique_ptr<TBdoKeyedGrid> FEupKeyed;
};
