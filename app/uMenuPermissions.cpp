/*
 * Turns a user's rights into the visible or enabled state of a window's commands. Bindings and
 * containers are registered first and keep their order; Apply then either enables and disables the
 * bound items or hands over to ApplyHide. There a resolver decides every plain item from its
 * binding, derives each container from its content, and only the differences are written to the
 * controls. The bound objects are borrowed, so their destroyed signal takes them out of both
 * lists.
 */
#include "uMenuPermissions.h"

#include "uAppError.h"
#include "uAppRibbon.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace {

using TVisibilityMap = QHash<const QObject*, bool>;

// The search starts at the parent, so a ribbon passed in does not find itself. The result is null
// for a null component and for one that sits outside a ribbon.
TAppRibbon* RibbonOf(const QObject* component) {
  for (QObject* p = component ? component->parent() : nullptr; p; p = p->parent())
    if (auto* ribbon = qobject_cast<TAppRibbon*>(p))
      return ribbon;
  return nullptr;
}

// The order of the tests matters: a QMenu is a widget too, and reaching the last branch would pop
// it up on the screen instead of showing its entry.
void SetItemVisible(QObject* item, bool visible) {
  if (auto* action = qobject_cast<QAction*>(item)) {
    SetCommandVisible(action, visible);
  } else if (auto* menu = qobject_cast<QMenu*>(item)) {
    SetCommandVisible(menu->menuAction(), visible);
  } else if (auto* tab = qobject_cast<TAppRibbonTab*>(item)) {
    // Inside a ribbon the ribbon keeps the tab's state, and IsItemVisible reads it back from
    // there; only a tab on its own is switched directly.
    if (TAppRibbon* ribbon = RibbonOf(tab))
      ribbon->SetTabVisible(tab, visible);
    else
      tab->setVisible(visible);
  } else if (auto* widget = qobject_cast<QWidget*>(item)) {
    widget->setVisible(visible);
  }
}

// A menu is again handled through its action, which greys the entry that opens it.
void SetItemEnabled(QObject* item, bool enabled) {
  if (auto* action = qobject_cast<QAction*>(item))
    action->setEnabled(enabled);
  else if (auto* menu = qobject_cast<QMenu*>(item))
    menu->menuAction()->setEnabled(enabled);
  else if (auto* widget = qobject_cast<QWidget*>(item))
    widget->setEnabled(enabled);
}

// The kinds are tried in a fixed order: administrator only, then function code, then any active
// user. The condition can only narrow the result. For an inactive user a binding with nothing but
// a condition gives false, and the condition is not called.
bool Allowed(const TMenuPermissionBinding& binding, const TUser& user) {
  bool result;
  if (binding.AdminOnly)
    result = user.IsAdmin && user.IsActive;
  else if (!binding.FunctionCode.isEmpty())
    result = UserHasPermission(user, binding.FunctionCode, binding.Permission);
  else
    result = user.IsActive;
  if (result && binding.Condition)
    result = binding.Condition();
  return result;
}

// The ribbons are laid out once per Apply: their painting is held back until
// every change is made, whatever happens on the way.
class TRibbonUpdate {
public:
  explicit TRibbonUpdate(const QList<TAppRibbon*>& ribbons) {
    for (TAppRibbon* ribbon : ribbons) {
      // The former state is kept because a ribbon already held back by someone else must stay so
      // afterwards.
      FRibbons.append({ribbon, ribbon->updatesEnabled()});
      ribbon->setUpdatesEnabled(false);
    }
  }
  // Undoes the constructor in reverse order. A ribbon destroyed in the meantime reads as null
  // through its QPointer and is skipped.
  ~TRibbonUpdate() {
    for (auto it = FRibbons.crbegin(); it != FRibbons.crend(); ++it)
      if (it->first)
        it->first->setUpdatesEnabled(it->second);
  }
  // A copy would switch the painting back on when it goes, before the changes are finished.
  TRibbonUpdate(const TRibbonUpdate&) = delete;
  TRibbonUpdate& operator=(const TRibbonUpdate&) = delete;

private:
  QList<std::pair<QPointer<TAppRibbon>, bool>> FRibbons;
};

void AddRibbon(QList<TAppRibbon*>& ribbons, TAppRibbon* ribbon) {
  if (ribbon && !ribbons.contains(ribbon))
    ribbons.append(ribbon);
}

// An action can be shown in several places, so its ribbons are found through the objects that show
// it, not through its own parent. Menus and plain controls add no ribbon.
void CollectRibbons(QList<TAppRibbon*>& ribbons, QObject* component) {
  if (auto* action = qobject_cast<QAction*>(component)) {
    for (QObject* shown : action->associatedObjects())
      AddRibbon(ribbons, RibbonOf(shown));
  } else if (qobject_cast<TAppRibbonGroup*>(component) || qobject_cast<TAppRibbonTab*>(component)) {
    AddRibbon(ribbons, RibbonOf(component));
  }
}

// The visibility of every bound item and container for one user.
class TVisibilityResolver {
public:
  // The three passes depend on each other: Resolve reads FAllowed for a container's own binding
  // and FResult for the plain items, so both must be filled before the first container. The
  // bindings are a copy, so a condition that binds or unbinds does not disturb the loops.
  TVisibilityResolver(const TMenuPermissions& owner, const TUser& user) : FOwner(owner) {
    const QList<TMenuPermissionBinding> bindings = owner.Bindings();
    for (const TMenuPermissionBinding& binding : bindings)
      FAllowed.insert(binding.Item, Allowed(binding, user));
    // A bound container is left out here, since its binding is weighed in Resolve together with
    // its content.
    for (const TMenuPermissionBinding& binding : bindings)
      if (!owner.IsContainer(binding.Item))
        FResult.insert(binding.Item, FAllowed.value(binding.Item));
    for (QObject* container : owner.Containers())
      Resolve(container);
  }

  // A component that is neither bound nor a container counts as hidden.
  bool Visible(const QObject* component) const { return FResult.value(component, false); }

private:
  // Each container is worked out once and then taken from FResult, also when it is nested in
  // another one. The search through its content stops at the first visible child.
  bool Resolve(QObject* component) {
    const auto known = FResult.constFind(component);
    if (known != FResult.constEnd())
      return *known;
    // An unbound command has no rule here, so its present flag decides: a sub-menu with one
    // visible unbound action stays shown even if all its bound actions are refused.
    if (!FOwner.IsContainer(component))
      return TMenuPermissions::IsItemVisible(component);
    // A container reached again while its own content is resolved counts as
    // hidden.
    FResult.insert(component, false);
    bool visible = false;
    if (auto* menu = qobject_cast<QMenu*>(component)) {
      for (QAction* action : menu->actions()) {
        // Separators do not count as content, otherwise a menu with nothing but separators left
        // would stay in sight.
        if (action->isSeparator())
          continue;
        // An entry that opens a registered sub-menu is judged by that sub-menu's content; any
        // other entry is judged as the action it is.
        QObject* child = action;
        if (action->menu() && FOwner.IsContainer(action->menu()))
          child = action->menu();
        if (Resolve(child)) {
          visible = true;
          break;
        }
      }
    } else if (auto* group = qobject_cast<TAppRibbonGroup*>(component)) {
      for (QAction* action : group->Actions())
        if (Resolve(action)) {
          visible = true;
          break;
        }
    } else if (auto* tab = qobject_cast<TAppRibbonTab*>(component)) {
      for (TAppRibbonGroup* group : tab->Groups())
        if (Resolve(group)) {
          visible = true;
          break;
        }
    }
    // A binding of its own can hide a container, never show an empty one.
    if (visible && FAllowed.contains(component))
      visible = FAllowed.value(component);
    // Replaces the provisional false set before the content was searched.
    FResult.insert(component, visible);
    return visible;
  }

  const TMenuPermissions& FOwner;
  TVisibilityMap FAllowed;
  TVisibilityMap FResult;
};

} // namespace

TMenuPermissions::TMenuPermissions(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("MenuPermissions"));
}

void TMenuPermissions::Bind(QObject* item, const QString& functionCode, TUserPermission permission) {
  Bind(item, functionCode, permission, {});
}

void TMenuPermissions::Bind(QObject* item, const QString& functionCode, TUserPermission permission,
                            TMenuCondition condition) {
  TMenuPermissionBinding binding;
  binding.Item = item;
  binding.FunctionCode = NormalizeFunctionCode(functionCode);
  // Tested after normalising. A binding stored with an empty code would fall into the last branch
  // of Allowed and let every active user in.
  if (binding.FunctionCode.isEmpty())
    throw EArgumentException(QStringLiteral("Nie podano kodu funkcji programu dla pozycji menu."));
  binding.Permission = permission;
  binding.Condition = std::move(condition);
  StoreBinding(binding);
}

void TMenuPermissions::BindAdminOnly(QObject* item) {
  TMenuPermissionBinding binding;
  binding.Item = item;
  binding.AdminOnly = true;
  StoreBinding(binding);
}

void TMenuPermissions::BindCondition(QObject* item, TMenuCondition condition) {
  // Without a condition this binding would admit any active user.
  if (!condition)
    throw EArgumentNilException(QStringLiteral("Nie podano warunku widoczności pozycji menu."));
  TMenuPermissionBinding binding;
  binding.Item = item;
  binding.Condition = std::move(condition);
  StoreBinding(binding);
}

// Both checks come before any change, so a refused item leaves the bindings as they were.
void TMenuPermissions::StoreBinding(const TMenuPermissionBinding& binding) {
  QObject* item = binding.Item;
  if (!item)
    throw EArgumentNilException(QStringLiteral("Nie podano pozycji menu do powiązania z uprawnieniem."));
  if (!IsSupportedItem(item))
    throw EArgumentException(
        QStringLiteral("Pozycja \"%1\" (%2) nie może być powiązana z uprawnieniem - "
                       "obsługiwane są "
                       "akcje, pozycje menu, elementy pasków DevExpress i kontrolki.")
            .arg(item->objectName(), QString::fromLatin1(item->metaObject()->className())));
  // An item bound again keeps its place, which sets its order in VisibleItems, and its destroyed
  // connection, so Watch is needed for a new item only.
  const int index = IndexOfBinding(item);
  if (index >= 0) {
    ReplaceBindingAt(index, binding);
    return;
  }
  FBindings.append(binding);
  Watch(item);
}

// The destroyed connection stays, because the item may still be a container. Unbinding an item
// that is not bound does nothing.
void TMenuPermissions::Unbind(QObject* item) {
  const int index = IndexOfBinding(item);
  if (index >= 0)
    DeleteBindingAt(index);
}

void TMenuPermissions::AddContainer(QObject* container) {
  if (!container)
    throw EArgumentNilException(QStringLiteral("Nie podano kontenera menu."));
  if (!IsSupportedContainer(container))
    throw EArgumentException(
        QStringLiteral("Komponent \"%1\" (%2) nie jest obsługiwanym kontenerem "
                       "menu - obsługiwane "
                       "są podmenu, TdxBarSubItem, TdxBar i TdxRibbonTab.")
            .arg(container->objectName(), QString::fromLatin1(container->metaObject()->className())));
  if (FContainers.contains(container))
    return;
  FContainers.append(container);
  Watch(container);
}

// The objects are disconnected while the lists still name them. Destroyed ones have already left
// the lists through ComponentDestroyed, so the pointers can be used here.
void TMenuPermissions::Clear() {
  for (const TMenuPermissionBinding& binding : std::as_const(FBindings))
    disconnect(binding.Item, &QObject::destroyed, this, &TMenuPermissions::ComponentDestroyed);
  for (QObject* container : std::as_const(FContainers))
    disconnect(container, &QObject::destroyed, this, &TMenuPermissions::ComponentDestroyed);
  FBindings.clear();
  FContainers.clear();
}

bool TMenuPermissions::IsBound(const QObject* item) const { return IndexOfBinding(item) >= 0; }

bool TMenuPermissions::IsContainer(const QObject* component) const {
  return component && FContainers.contains(const_cast<QObject*>(component));
}

int TMenuPermissions::IndexOfBinding(const QObject* item) const {
  if (!item)
    return -1;
  for (qsizetype i = 0; i < FBindings.size(); ++i)
    if (FBindings[i].Item == item)
      return int(i);
  return -1;
}

void TMenuPermissions::CheckBindingIndex(int index) const {
  if (index < 0 || index >= FBindings.size())
    throw EArgumentOutOfRangeException(
        QStringLiteral("Indeks %1 poza zakresem tablicy powiązań menu (0..%2).")
            .arg(index)
            .arg(FBindings.size() - 1));
}

void TMenuPermissions::ReplaceBindingAt(int index, const TMenuPermissionBinding& binding) {
  CheckBindingIndex(index);
  FBindings[index] = binding;
}

void TMenuPermissions::DeleteBindingAt(int index) {
  CheckBindingIndex(index);
  FBindings.removeAt(index);
}

// An object can be both bound and a container, or be bound anew after Unbind; the unique
// connection keeps it at one call of Forget.
void TMenuPermissions::Watch(QObject* component) {
  connect(component, &QObject::destroyed, this, &TMenuPermissions::ComponentDestroyed, Qt::UniqueConnection);
}

void TMenuPermissions::ComponentDestroyed(QObject* component) { Forget(component); }

// Only addresses are compared. When destroyed is emitted the derived parts of the object are gone,
// so a cast to its former type would no longer work.
void TMenuPermissions::Forget(QObject* component) {
  Unbind(component);
  FContainers.removeAll(component);
}

bool TMenuPermissions::IsSupportedItem(const QObject* item) {
  return qobject_cast<const QAction*>(item) || qobject_cast<const QWidget*>(item);
}

bool TMenuPermissions::IsSupportedContainer(const QObject* container) {
  return qobject_cast<const QMenu*>(container) || qobject_cast<const TAppRibbonGroup*>(container) ||
         qobject_cast<const TAppRibbonTab*>(container);
}

// Reads what SetItemVisible writes, with the menu and tab tests before the general widget test. It
// uses isHidden because isVisible is also false for a control whose parent is not shown.
bool TMenuPermissions::IsItemVisible(const QObject* item) {
  if (auto* action = qobject_cast<const QAction*>(item))
    return action->isVisible();
  if (auto* menu = qobject_cast<const QMenu*>(item))
    return menu->menuAction()->isVisible();
  if (auto* group = qobject_cast<const TAppRibbonGroup*>(item))
    return !group->isHidden();
  if (auto* tab = qobject_cast<const TAppRibbonTab*>(item)) {
    if (TAppRibbon* ribbon = RibbonOf(tab))
      return ribbon->IsTabVisible(const_cast<TAppRibbonTab*>(tab));
    return !tab->isHidden();
  }
  if (auto* widget = qobject_cast<const QWidget*>(item))
    return !widget->isHidden();
  return false;
}

// Changes nothing on the controls. A container with a binding of its own is listed once, among the
// containers.
QList<QObject*> TMenuPermissions::VisibleItems(const TUser& user) const {
  const TVisibilityResolver map(*this, user);
  QList<QObject*> result;
  for (const TMenuPermissionBinding& binding : FBindings)
    if (!IsContainer(binding.Item) && map.Visible(binding.Item))
      result.append(binding.Item);
  for (QObject* container : FContainers)
    if (map.Visible(container))
      result.append(container);
  return result;
}

void TMenuPermissions::Apply(const TUser& user) {
  // This mode writes the enabled state only, so an item hidden by an earlier Apply in hide mode
  // stays hidden.
  if (FMode == mpDisable) {
    // Over a copy: a condition may change the bindings.
    const QList<TMenuPermissionBinding> bindings = FBindings;
    for (const TMenuPermissionBinding& binding : bindings)
      SetItemEnabled(binding.Item, Allowed(binding, user));
    return;
  }
  ApplyHide(user);
}

void TMenuPermissions::ApplyHide(const TUser& user) {
  // Resolved before the first change, because the resolver reads the present flags of unbound
  // items.
  const TVisibilityResolver map(*this, user);
  QList<QObject*> items;
  for (const TMenuPermissionBinding& binding : std::as_const(FBindings))
    if (!IsContainer(binding.Item))
      items.append(binding.Item);
  QList<TAppRibbon*> ribbons;
  items += FContainers;
  for (QObject* component : std::as_const(items))
    CollectRibbons(ribbons, component);

  // Lives to the end of the method, so painting resumes after the last change and also when an
  // exception leaves the loop.
  const TRibbonUpdate update(ribbons);
  for (QObject* component : std::as_const(items)) {
    // Components already in the wanted state are not touched, which spares the ribbon needless
    // work.
    const bool visible = map.Visible(component);
    if (IsItemVisible(component) != visible)
      SetItemVisible(component, visible);
  }
}
