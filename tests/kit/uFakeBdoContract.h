#pragma once
// The register's published API contract (tests/kit/register-contract.json, a
// digest of the register's own API definition): every route with its method,
// path, query names and request members with their JSON types. The fake
// register serves only these routes and refuses a member of the wrong type,
// as the register's framework does; the contract test checks every request of
// the client against the same table.

#include "uFakeBdoServer.h"

#include <map>
#include <string>
#include <vector>

struct TFakeContractRoute {
  std::string Method;
  std::string Path; // under the API base, e.g. "/WasteRegister/v1/WasteCode"
  std::vector<std::string> Query;
  std::map<std::string, std::string> QueryTypes; // names without a type take text
  std::string RequestSchema;                     // empty: no body
  int SuccessStatus = 200;
  // The answer: "object", "page", "array", "string" or "empty"; the schema of
  // the object or page, or of an array's items; the items of a generic page.
  std::string AnswerKind;
  std::string AnswerSchema;
  std::string ItemSchema;
};

// What the contract says of one request.
struct TFakeContractCheck {
  const TFakeContractRoute* Route = nullptr; // none: the register does not serve it
  // Members and query values of the wrong JSON type, as "$.Member: text"
  // (the register answers them with 400).
  std::vector<std::string> TypeErrors;
  // Query names the route does not take (the register ignores them).
  std::vector<std::string> UnknownQuery;
  bool Passes() const { return Route && TypeErrors.empty() && UnknownQuery.empty(); }
};

class TFakeBdoContract {
public:
  // The contract of the repository's copy, read once.
  static const TFakeBdoContract& Instance();

  const std::vector<TFakeContractRoute>& Routes() const { return FRoutes; }
  const TFakeContractRoute* Find(const std::string& method, const std::string& apiPath) const;
  // The members of a schema with their types, in the definition's order.
  const std::vector<std::pair<std::string, std::string>>* Schema(const std::string& name) const;

  // The request as the register sees it; `path` is the decoded path under "/api".
  TFakeContractCheck Check(const TFakeHttpRequest& request) const;
  // Whether a value fits a contract type ("uuid?", "int32", "object:Page", ...).
  bool Fits(const TFakeJson& value, const std::string& type, const std::string& where,
            std::vector<std::string>& errors) const;
  static bool QueryFits(const std::string& value, const std::string& type);
  // Where a successful answer of the route leaves the contract's answer
  // schema, as "$.Member: text": members the schema lacks (a name matches the
  // schema's own spelling ignoring case only), values of a JSON type it does
  // not name (a GUID in braces, a date without its time included), a null or
  // a member left out where the schema names no null (objects and arrays
  // too), no body or no JSON string where the route answers one (printouts
  // are JSON strings). Error answers are not checked.
  std::vector<std::string> CheckAnswer(const TFakeHttpRequest& request, const TFakeHttpAnswer& answer) const;
  // The fake's own successful JSON answer fitted to the route's answer
  // schema: cut to the schema's members (its records keep more for its
  // bookkeeping) and completed with neutral values where the schema requires
  // a member its records do not keep. Values of another type are kept, for
  // CheckAnswer to report.
  void FitAnswerToContract(const TFakeHttpRequest& request, TFakeHttpAnswer& answer) const;
  // The answer body of the route with the members its schema requires and
  // the body lacks added with neutral values; nothing is taken away.
  TFakeJson WithRequired(const TFakeContractRoute& route, TFakeJson body) const;

private:
  TFakeBdoContract();
  void AnswerFits(const TFakeJson& value, const std::string& type, const std::string& where,
                  const TFakeContractRoute& route, std::vector<std::string>& faults) const;
  // Cuts what the schema lacks (unless `complete` alone) and completes what it requires.
  void Fit(TFakeJson& value, const std::string& type, const TFakeContractRoute& route, bool cut = true) const;
  const TFakeContractRoute* AnsweredRoute(const TFakeHttpRequest& request,
                                          const TFakeHttpAnswer& answer) const;
  std::vector<TFakeContractRoute> FRoutes;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> FSchemas;
};

// The framework's validation answer for the type errors of a check.
TFakeHttpAnswer FakeValidationProblem(const std::vector<std::string>& errors);
