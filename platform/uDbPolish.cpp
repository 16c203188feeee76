/*
 * Makes Polish ordering and text conversion available inside SQL by registering comparisons and
 * one-argument functions on a connection.
 */
#include "uDbPolish.h"

#include "uAppText.h"
#include "uDbConnection.h"

namespace {

// Adapts a plain text conversion to the engine's argument list; at(0) relies on the argument count
// of 1 given at registration.
TDbFunction TextFunction(QString (*map)(const QString&)) {
  return [map](const QList<TDbValue>& arguments) -> TDbValue {
    const TDbValue& argument = arguments.at(0);
    if (argument.IsNull())
      return {};
    return map(argument.AsText());
  };
}

QString Unaccent(const QString& text) { return RemovePolishAccents(text); }

} // namespace

void RegisterPolishCollations(TDbConnection& connection) {
  struct TCollation {
    const char* Name;
    bool IgnoreCase, IgnoreAccents;
  };
  // The flags are captured by value, since this temporary list is gone by the time the engine
  // calls a comparison.
  for (const TCollation& c : {TCollation{"POLISH", false, false}, TCollation{"POLISH_CI", true, false},
                              TCollation{"POLISH_CI_AI", true, true}})
    connection.RegisterCollation(
        QString::fromLatin1(c.Name),
        [ignoreCase = c.IgnoreCase, ignoreAccents = c.IgnoreAccents](QUtf8StringView a, QUtf8StringView b) {
          return ComparePolishUtf8(a, b, ignoreCase, ignoreAccents);
        });
}

void RegisterPolishFunctions(TDbConnection& connection) {
  connection.RegisterFunction(QStringLiteral("PL_UPPER"), 1, TextFunction(&PolishUpper));
  connection.RegisterFunction(QStringLiteral("PL_LOWER"), 1, TextFunction(&PolishLower));
  connection.RegisterFunction(QStringLiteral("PL_UNACCENT"), 1, TextFunction(&Unaccent));
}
