#pragma once
// The company editor: a modal window that edits a copy of one company,
// checks it with the company rules (the failing field gets the focus and
// the message goes to the status line) and stores it through the company
// repository, the only writer of the table. The caller's record changes
// only when the window closes with OK.

#include "uAdministratorCheck.h"
#include "uAppCodeForm.h"
#include "uCompany.h"

#include <functional>

class TCompanyRepository;
class TAppDateEdit;

// An optional lookup of a company's data in the public registers: receives
// the company as entered and fills it in; true when it found the company.
using TCompanyRegistryLookupFunc = std::function<bool(TCompany& ACompany)>;

inline constexpr int CompanyFormClientWidth = 640;
inline constexpr int CompanyFormClientHeight = 600;
inline constexpr int CompanyFormMinWidth = 560;
inline constexpr int CompanyFormMinHeight = 420;
// Room for the spaces and hyphens that normalisation removes.
inline constexpr int CompanyFormRegonMaxLength = 17;
inline constexpr int CompanyFormBdoMaxLength = 11;

class TfrmCompany : public TAppCodeForm {
  Q_OBJECT
public:
  explicit TfrmCompany(QWidget* owner = nullptr);
  ~TfrmCompany() override;

  // True with the stored company (or, without a repository, the checked
  // entries) in ACompany when the window closed with OK. Each save asks
  // ACheck first; a refusal writes nothing and keeps the entries.
  static bool Execute(TCompany& ACompany, TCompanyRepository* ARepository, TCompanyRegistryLookupFunc ALookup,
                      TAdministratorCheck ACheck);

  void Initialize(const TCompany& ACompany, TCompanyRepository* ARepository);
  // The button "Pobierz z rejestrów" is shown only with a lookup.
  void SetRegistryLookup(TCompanyRegistryLookupFunc ALookup);
  void SetAdministratorCheck(TAdministratorCheck ACheck) { FAdministratorCheck = std::move(ACheck); }

  // The entries as a normalised company; id and times from the edited record.
  TCompany EditedCompany() const;
  bool Save();
  bool FetchFromRegistry();
  void ShowCompany(const TCompany& ACompany);
  void UpdateKindControls();
  void FocusField(TCompanyField AField);
  // The control that edits a field; null for cpfNone.
  QWidget* FieldControl(TCompanyField AField) const;

  // The record being edited: after a successful save the stored one.
  const TCompany& Company() const { return FCompany; }

  QComboBox* cbKind = nullptr;
  QLineEdit* edtShortName = nullptr;
  QLineEdit* edtName = nullptr;
  QLineEdit* edtNip = nullptr;
  QLineEdit* edtRegon = nullptr;
  QLineEdit* edtBdo = nullptr;
  TAppDateEdit* edtStartDate = nullptr;
  QLineEdit* edtEmail = nullptr;
  QPushButton* btnFetchRegistry = nullptr;
  QLineEdit* edtFirstName = nullptr;
  QLineEdit* edtLastName = nullptr;
  TAppDateEdit* edtBirthDate = nullptr;
  QLineEdit* edtPhone = nullptr;
  QLineEdit* edtAddressLine1 = nullptr;
  QLineEdit* edtAddressLine2 = nullptr;
  QLineEdit* edtCorrAddressLine1 = nullptr;
  QLineEdit* edtCorrAddressLine2 = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

private:
  void btnSaveClick();

  TCompany FCompany;
  TCompanyRepository* FRepository = nullptr;
  TCompanyRegistryLookupFunc FRegistryLookup;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
};
