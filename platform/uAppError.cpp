/*
 * Supplies the shared parts of error reporting: building an exception's message, reading the
 * message back from any std::exception, turning errno values into Polish text, and throwing for a
 * bad list index.
 */
#include "uAppError.h"

#include <cerrno>
#include <cstring>

// FMessage is declared before FUtf8, so it is filled first; the UTF-8 copy is made from it, not
// from the moved-out argument, and what() points into that copy.
EAppError::EAppError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

QString ExceptionMessage(const std::exception& e) {
  if (const auto* app = dynamic_cast<const EAppError*>(&e))
    return app->Message();
  return QString::fromUtf8(e.what());
}

QString SystemErrorText(int errorNumber) {
  switch (errorNumber) {
  case 0: return QStringLiteral("Operacja zakończona pomyślnie.");
  case ENOENT: return QStringLiteral("Nie można odnaleźć pliku lub katalogu.");
  case EACCES:
  // Both refusals read the same to a user, so they share one text.
  case EPERM: return QStringLiteral("Odmowa dostępu.");
  case EEXIST: return QStringLiteral("Plik już istnieje.");
  case ENOTDIR: return QStringLiteral("Element ścieżki nie jest katalogiem.");
  case EISDIR: return QStringLiteral("Wskazana ścieżka jest katalogiem.");
  case ENOSPC: return QStringLiteral("Brak miejsca na dysku.");
  case EROFS: return QStringLiteral("Nośnik jest tylko do odczytu.");
  case EBUSY: return QStringLiteral("Plik jest używany przez inny proces.");
  case EXDEV: return QStringLiteral("Nie można przenieść pliku na inny dysk.");
  case ENAMETOOLONG: return QStringLiteral("Nazwa pliku jest za długa.");
  case EIO: return QStringLiteral("Błąd wejścia-wyjścia urządzenia.");
  case EDQUOT: return QStringLiteral("Przekroczono przydział miejsca na dysku.");
  case EMFILE:
  case ENFILE: return QStringLiteral("Otwarto zbyt wiele plików.");
  case ELOOP: return QStringLiteral("Ścieżka zawiera pętlę dowiązań symbolicznych.");
  case ENOTEMPTY: return QStringLiteral("Katalog nie jest pusty.");
  case EFBIG: return QStringLiteral("Plik przekroczył największy dozwolony rozmiar.");
  // An unlisted error keeps its number in the text, followed by strerror's words read in the
  // locale's encoding.
  default:
    return QStringLiteral("Błąd systemu %1 (%2).")
        .arg(errorNumber)
        .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
  }
}

void RaiseListIndexError(long long index) {
  throw EListError(QStringLiteral("Lista: indeks poza zakresem (%1).").arg(index));
}
