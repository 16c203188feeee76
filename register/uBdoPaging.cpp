#include "uBdoPaging.h"

TBdoPage ReadBdoPage(const TBdoJson* page, const QString& operation, const TBdoJson* outer) {
  if (!page || !page->is_object())
    throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
  TBdoPage read;
  read.Items = JsonFind(*page, "Items");
  const TBdoJson* next = JsonFind(*page, "HasNextPage");
  if (!next && outer && outer->is_object())
    next = JsonFind(*outer, "HasNextPage");
  if ((read.Items && !read.Items->is_array()) || (next && !next->is_boolean()))
    throw EBdoMalformedPage(BdoUnexpectedFormatText(operation));
  read.HasNextPage = next && next->get<bool>();
  return read;
}
