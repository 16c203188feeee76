#pragma once
// Ties the commands of a window (actions and menu items, ribbon buttons,
// controls) to the user's rights: each bound item names a program function
// and a permission, or is for active administrators only, or depends on a
// condition. Apply shows exactly what the user may use and hides the
// containers left empty (sub-menus, ribbon groups and ribbon tabs).

#include "uUser.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

enum TMenuPermissionMode {
  mpHide,   // Apply shows and hides items and containers
  mpDisable // Apply enables and disables the bound items only
};

using TMenuCondition = std::function<bool()>;

struct TMenuPermissionBinding {
  QObject* Item = nullptr; // borrowed
  QString FunctionCode;    // normalised; empty for the other two kinds
  TUserPermission Permission = upView;
  bool AdminOnly = false;
  TMenuCondition Condition; // optional
};

class TMenuPermissions : public QObject {
  Q_OBJECT
public:
  explicit TMenuPermissions(QObject* owner = nullptr);

  TMenuPermissionMode Mode() const { return FMode; }
  void SetMode(TMenuPermissionMode mode) { FMode = mode; }

  // Binding an item again replaces its binding in place.
  void Bind(QObject* item, const QString& functionCode, TUserPermission permission);
  void Bind(QObject* item, const QString& functionCode, TUserPermission permission, TMenuCondition condition);
  void BindAdminOnly(QObject* item);
  void BindCondition(QObject* item, TMenuCondition condition);
  void Unbind(QObject* item);
  void AddContainer(QObject* container);
  void Clear();

  bool IsBound(const QObject* item) const;
  bool IsContainer(const QObject* component) const;
  QList<TMenuPermissionBinding> Bindings() const { return FBindings; }
  QList<QObject*> Containers() const { return FContainers; }

  // Actions, menus, ribbon groups and tabs, and other widgets.
  static bool IsSupportedItem(const QObject* item);
  // Sub-menus, ribbon groups and ribbon tabs.
  static bool IsSupportedContainer(const QObject* container);
  // The component's own visibility flag (not whether it is on screen).
  static bool IsItemVisible(const QObject* item);

  // What Apply in hide mode would leave visible: bound items, then containers.
  QList<QObject*> VisibleItems(const TUser& user) const;
  void Apply(const TUser& user);

private:
  void StoreBinding(const TMenuPermissionBinding& binding);
  int IndexOfBinding(const QObject* item) const;
  // A position outside the bindings raises EArgumentOutOfRangeException.
  void CheckBindingIndex(int index) const;
  void ReplaceBindingAt(int index, const TMenuPermissionBinding& binding);
  void DeleteBindingAt(int index);
  void Watch(QObject* component);
  void Forget(QObject* component);
  void ApplyHide(const TUser& user);
  void ComponentDestroyed(QObject* component);

  QList<TMenuPermissionBinding> FBindings;
  QList<QObject*> FContainers;
  TMenuPermissionMode FMode = mpHide;
};
