#pragma once
// The Polish collations and text functions of the program's SQL:
//   POLISH        Polish order, case and accents count
//   POLISH_CI     ignoring case
//   POLISH_CI_AI  ignoring case and accents
//   PL_UPPER(x), PL_LOWER(x)  Polish upper- and lower-casing
//   PL_UNACCENT(x)            the Polish letters without their accents
// A function of NULL is NULL; any other argument is taken as text.

class TDbConnection;

void RegisterPolishCollations(TDbConnection& connection);
void RegisterPolishFunctions(TDbConnection& connection);
