#pragma once
// The access token of the public business-register data service (CEIDG),
// kept as one program parameter in the program's encrypted container, so
// the database never holds it in clear. Nothing here shows or logs it.

#include "uProgramParameters.h"

#include <QString>

inline constexpr int CeidgTokenMaxLength = 2000;

// Empty stays empty; otherwise the container of the UTF-8 bytes in Base64.
QString EncodeCeidgToken(const QString& AToken);
// Raises EProgramParameterError when the stored text does not open.
QString DecodeCeidgToken(const QString& AStored);
// The stored token, or an empty token and the reason it could not be read.
// Database errors pass on.
QString LoadCeidgToken(TProgramParameters* AParameters, QString& AError);
// Stores the trimmed token; an empty one removes the parameter.
void SaveCeidgToken(TProgramParameters* AParameters, const QString& AToken);
