#pragma once
// The reporting endpoints of the fake register, as stateful routes of a
// TFakeBdoServer: the company's annual reports with their access tokens,
// section I (places of business and their PKD codes), section XI (waste
// generated, one information entry per place with its lines), submission
// with the register's error codes, the receipt, the PKD dictionary, and the
// marshal-office dictionary of the product report API (served with the token
// of a place of business).
//
// Report answers are camelCase, the office dictionary capitalised. Lists page
// by the client's index and size. The state lives here and is guarded by the
// server's lock, so the object must be created after the server it extends
// and go before it.

#include "uFakeBdoServer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct TFakeBdoReport {
  std::string ReportId;
  int Year = 0;
  std::string Status = "Draft";
  std::string OfficeId;
  std::string Email;
  std::string Phone;
  std::string SubmittedAt; // ISO text once submitted
  // Assigned places: woSection1T1AssignedEupId, eupId, eupName and the last
  // written body's members.
  TFakeJson Section1 = TFakeJson::array();
  // Information entries: woSection11T1ProducedWasteInformationId,
  // woSection1T1AssignedEupId, eupName, the written members, and the lines
  // under "inInstallation" and "outsideInstallation".
  TFakeJson Section11 = TFakeJson::array();
  // Error codes the register answers to a submission; none lets it through.
  std::vector<std::string> SubmitErrors;
};

struct TFakeBdoReportState {
  std::string CompanyId;                  // the register company of every pair of API keys
  std::vector<TFakeBdoReport> Reports;    // in order of creation
  TFakeJson Offices = TFakeJson::array(); // Id, OfficeName, Address, Department
  TFakeJson Pkd = TFakeJson::array();     // pkd_id, symbol, description
  // Whether section XI entries name the section I assignment they belong to
  // (otherwise they carry only the place's name).
  bool Section11CarriesAssignment = true;
  std::map<std::string, std::string> Tokens; // report token -> report id
  int IssuedTokens = 0;
  int IssuedIds = 0;

  TFakeBdoReport* Find(const std::string& reportId);
  // A new identifier in the register's form, distinct from every other.
  std::string NewId();
};

class TFakeBdoReports {
public:
  explicit TFakeBdoReports(TFakeBdoServer& server);
  TFakeBdoReports(const TFakeBdoReports&) = delete;
  TFakeBdoReports& operator=(const TFakeBdoReports&) = delete;

  // Runs `edit` on the state under the server's lock.
  void Edit(const std::function<void(TFakeBdoReportState&)>& edit);
  // A copy of the state.
  TFakeBdoReportState State() const;
  // Adds a report of the year; its id.
  std::string AddReport(int year, const std::string& status = "Draft");
  TFakeBdoReport Report(const std::string& reportId) const;

  // The paths of the two APIs under the server.
  static std::string ReportPath(const std::string& path);  // "/manufacturingreportapi" + path
  static std::string ProductPath(const std::string& path); // "/productreportapi" + path

private:
  void InstallRoutes();

  TFakeBdoServer& FServer;
  TFakeBdoReportState FState;
};
