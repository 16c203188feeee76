#pragma once
// Screens of the offscreen platform set for the length of a test: the
// platform takes a new screen configuration at run time, and the previous
// one is put back afterwards.

#include <QJsonObject>
#include <QList>
#include <QRect>

#include <memory>
#include <string>

class TOffscreenScreens {
public:
  // The first rectangle is the primary screen.
  explicit TOffscreenScreens(const QList<QRect>& screens);
  ~TOffscreenScreens();
  TOffscreenScreens(const TOffscreenScreens&) = delete;
  TOffscreenScreens& operator=(const TOffscreenScreens&) = delete;

  // A 1400 x 900 screen under the offscreen platform; none under X11, whose
  // display (Xvfb with a window manager) is that size.
  static std::unique_ptr<TOffscreenScreens> WindowManagerSized();

  static QJsonObject Configuration();
  static void SetConfiguration(const QJsonObject& configuration);

private:
  QJsonObject FSaved;
};

// "x,y wxh", for a test's message.
std::string DescribeRect(const QRect& rect);
// The rectangle of a window of `size` centred over `owner`, kept in `work`.
QRect CentredOverIn(const QRect& owner, const QSize& size, const QRect& work);
