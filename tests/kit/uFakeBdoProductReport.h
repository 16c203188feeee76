#pragma once
// The product report endpoints of the fake register, as stateful routes of a
// TFakeBdoServer under "/productreportapi": the company's product reports
// with their access tokens, the header, the company types of section I, the
// tables of section II (read as the register answers them, written back row
// by row by section code), submission with the register's error codes and
// the receipt. Answers are in capitalised member names.
//
// The state lives here and is guarded by the server's lock, so the object
// must be created after the server it extends and go before it.

#include "uFakeBdoServer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct TFakeBdoProductReport {
  std::string ReportId;
  int Year = 0;
  std::string Status = "Draft";
  std::string OfficeId;
  std::string Email; // empty for JSON null
  std::string Phone;
  std::string SubmittedAt; // ISO text once submitted
  std::vector<std::string> CompanyTypes;
  // The tables of section II by their path after the API base, as a GET answers them.
  std::map<std::string, TFakeJson> Tables;
  // Error codes the register answers to a submission; none lets it through.
  std::vector<std::string> SubmitErrors;
};

struct TFakeBdoProductReportState {
  std::string CompanyId;                      // the register company of every pair of API keys
  std::vector<TFakeBdoProductReport> Reports; // in order of creation
  // Where list pages say "HasNextPage": beside the items, or on the answer's root.
  bool NextPageOnRoot = false;
  // Reports someone else creates at the same moment as each new one.
  int CreatedAlongside = 0;
  std::map<std::string, std::string> Tokens; // report token -> report id
  int IssuedTokens = 0;
  int IssuedIds = 0;

  TFakeBdoProductReport* Find(const std::string& reportId);
  std::string NewId();
};

class TFakeBdoProductReports {
public:
  explicit TFakeBdoProductReports(TFakeBdoServer& server);
  TFakeBdoProductReports(const TFakeBdoProductReports&) = delete;
  TFakeBdoProductReports& operator=(const TFakeBdoProductReports&) = delete;

  void Edit(const std::function<void(TFakeBdoProductReportState&)>& edit);
  TFakeBdoProductReportState State() const;
  // Adds a report of the year with the tables of a small year; its id.
  std::string AddReport(int year, const std::string& status = "Draft");
  TFakeBdoProductReport Report(const std::string& reportId) const;

  // "/productreportapi" + path
  static std::string Path(const std::string& path);
  // The tables a new report starts with: a few rows of each, one whose kind
  // no rule recognises.
  static std::map<std::string, TFakeJson> SmallTables();

private:
  void InstallRoutes();

  TFakeBdoServer& FServer;
  TFakeBdoProductReportState FState;
};
