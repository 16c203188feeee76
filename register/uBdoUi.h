#pragma once
// What every register window shares: its context (repository, company, user
// and the user's access to the register functions), running a register call
// with its outcome on the window's status line, and opening a printout.

#include "uBdoRepository.h"
#include "uBdoTransport.h"
#include "uCompany.h"
#include "uUser.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class TAppCodeForm;

// Runs AProc under the wait cursor, restored however the call ends. Success
// puts ASuccessText (when not empty) on the window's status line, or else
// takes away an error shown there before the call and still shown; an error
// puts its message there in the error colour and gives false. The silent
// abort, exceptions of no known kind, and every exception when there is no
// window, pass on to the caller.
bool RunBdoCall(TAppCodeForm* AForm, const std::function<void()>& AProc, const QString& ASuccessText);

// The trimmed name with every character that file names may not hold (on any
// desktop the files may travel to) replaced by "_"; "BDO" when empty.
QString PrintoutFileName(const QString& AName);
// The user's private folder of printouts (0700), created when missing.
QString PrintoutFolder();
// Writes the printout as ".pdf" (PDF bytes) or ".html" into a new file of the
// printout folder named after AName (" (2)", " (3)", ... when the name is
// taken), and opens it in the desktop's default application. Raises
// EFileWriteError when the file cannot be written (nothing is left behind) and
// EBdoError when it cannot be opened. Gives the file's path.
QString OpenBdoDocument(const QString& AName, const QByteArray& ABytes);

// ---------------------------------------------------------------------------
// Access and window context

inline constexpr const char16_t* BdoFunctionCode = u"BDO";
inline constexpr const char16_t* BdoSettingsFunctionCode = u"BDO_SETTINGS";

// The user's rights on the two register functions, for the selected company.
struct TBdoAccess {
  TUserPermissions Bdo;
  TUserPermissions Settings;
  // An active administrator of the program: the rate tables are shared by
  // every company, so the settings right of one company is not enough.
  bool Administrator = false;

  static TBdoAccess ForUser(const TUser& AUser);
  // Every permission in both sets.
  static TBdoAccess Full();

  // The register windows may be opened.
  bool CanView() const;
  // Reading from the register: lists, pickers, dictionaries.
  bool CanReceive() const;
  // Changes sent to the register: cards, entries.
  bool CanEdit() const;
  bool CanDelete() const;
  // Submitting the annual report, filling the product report.
  bool CanSend() const;
  // Local data only: packaging and bag records.
  bool CanEditData() const;
  bool CanDeleteData() const;
  bool CanEditSettings() const;
  // The shared rate tables: the settings right and an active administrator.
  bool CanEditRates() const;
  // Downloading places of business and dictionaries in the settings window.
  bool CanReceiveSettings() const;
  // Why changes are refused; empty when CanEdit.
  QString ReadOnlyReason() const;
  // Why reading is refused; empty when CanReceive.
  QString ReceiveDeniedReason() const;
};

// What every register window receives: the repository (borrowed), the
// selected company, the user's login, access and the transport of its
// clients (null: HTTPS).
struct TBdoContext {
  TBdoRepository* Repository = nullptr;
  TCompany Company;
  QString UserName;
  TBdoAccess Access;
  IBdoTransportPtr Transport;
  // What the creates of the window's editors may have made in the register
  // after a failure that did not say (a key per kind of record and card);
  // the copies of one context share it, so an editor opened again from the
  // same window still knows.
  std::shared_ptr<QSet<QString>> CreateDoubts = std::make_shared<QSet<QString>>();

  // A null repository raises EArgumentNilException.
  static TBdoContext Make(TBdoRepository* ARepository, const TCompany& ACompany, const QString& AUserName,
                          const TBdoAccess& AAccess, IBdoTransportPtr ATransport);
  // A new client for the company's stored settings, owned by the caller.
  std::unique_ptr<TBdoApi> CreateApi() const;
  TBdoSettings Settings() const;
  // The short name, " (NIP ...)" when there is a NIP, ", BDO ..." when there is a register number.
  QString Subtitle() const;
};

// Registers "BDO" and "BDO_SETTINGS" in the program's function catalogue, in
// the group, with every permission available.
void RegisterBdoFunctions(const QString& AGroup);
