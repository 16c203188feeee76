#pragma once
// Screens of the offscreen platform set for the length of a test: the
// platform takes a new screen configuration at run time, and the previous
// one is put back afterwards.

#include <QJsonObject>
#include <QList>
#include <QRect>

class TOffscreenScreens {
public:
  // The first rectangle is the primary screen.
  explicit TOffscreenScreens(const QList<QRect>& screens);
  ~TOffscreenScreens();
  TOffscreenScreens(const TOffscreenScreens&) = delete;
  TOffscreenScreens& operator=(const TOffscreenScreens&) = delete;

  static QJsonObject Configuration();
  static void SetConfiguration(const QJsonObject& configuration);

private:
  QJsonObject FSaved;
};
