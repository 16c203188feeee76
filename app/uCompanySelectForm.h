#pragma once
// The company choice: a modal window listing the stored companies that the
// filter offers (always with those added in this window), with the data of
// the focused one beside the list. Administrators may also add a company
// or change the data of one through the company editor; for anyone else the
// list is only to choose from, so that a user limited to some companies
// cannot create another one and work in it. The session's administrator
// check is asked again before the editor opens and before it saves.

#include "uAppCodeForm.h"
#include "uCompany.h"
#include "uCompanyForm.h"

#include <QList>

#include <functional>

class TCompanyRepository;

// The editor hook: edits the company in place; true when it was saved.
using TCompanyEditFunc = std::function<bool(TCompany& ACompany)>;

inline constexpr int CompanySelectClientWidth = 840;
inline constexpr int CompanySelectClientHeight = 480;
inline constexpr int CompanySelectSideButtonWidth = 170;
inline constexpr int CompanySelectFooterButtonWidth = 110;

class TfrmCompanySelect : public TAppCodeForm {
  Q_OBJECT
public:
  explicit TfrmCompanySelect(QWidget* owner = nullptr);
  ~TfrmCompanySelect() override;

  // True with the chosen company in ACompany (whose id is preselected) when
  // the window closed with OK; ACompany is left alone otherwise. Only with
  // ACanManage are "Nowa firma" and "Dane firmy" offered.
  static bool Execute(TCompanyRepository* ARepository, TCompany& ACompany, TCompanyRegistryLookupFunc ALookup,
                      TCompanyFilterFunc AFilter, bool ACanManage, TAdministratorCheck ACheck);

  void Initialize(TCompanyRepository* ARepository, int ASelectedId);
  void SetRegistryLookup(TCompanyRegistryLookupFunc ALookup) { FRegistryLookup = std::move(ALookup); }
  void SetFilter(TCompanyFilterFunc AFilter) { FFilter = std::move(AFilter); }
  // Shows or hides "Nowa firma" and "Dane firmy".
  void SetCanManage(bool ACanManage);
  // Asked before the editor opens; a refusal says its reason and hides both.
  void SetAdministratorCheck(TAdministratorCheck ACheck) { FAdministratorCheck = std::move(ACheck); }
  bool CanManage() const { return FCanManage; }

  void LoadCompanies(int ASelectedId);
  void SelectById(int AId);
  // False and an empty record without a selected offered company.
  bool SelectedCompany(TCompany& ACompany);
  void UpdateInfo();
  bool AddCompany();
  bool EditSelected();
  bool ConfirmSelection();
  static QString IdentityText(const TCompany& ACompany);

  const TCompanies& Companies() const { return FCompanies; }
  int HiddenCount() const { return FHiddenCount; }

  void ThemeChanged() override;
  QWidget* InitialFocusControl() override;

  // The editor; by default the company editor over the window's repository.
  TCompanyEditFunc FEditCompany;

  TAppGrid* grdCompanies = nullptr;
  TAppGridView* tvCompanies = nullptr;
  QPushButton* btnNew = nullptr;
  QPushButton* btnEdit = nullptr;
  TAppLabel* lblInfo = nullptr;
  QPushButton* btnSelect = nullptr;
  QPushButton* btnCancel = nullptr;

private:
  void btnSelectClick();
  // "Nowa firma" and "Dane firmy" may run now; otherwise the reason is shown.
  bool MayManage();

  TCompanyRepository* FRepository = nullptr;
  TCompanies FCompanies;
  TCompanyRegistryLookupFunc FRegistryLookup;
  TCompanyFilterFunc FFilter;
  QList<int> FAddedIds;
  int FHiddenCount = 0;
  bool FCanManage = false;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
};
