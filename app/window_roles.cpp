#include "window_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace nuvro {

namespace {

// Asked for each class of an object, the most derived first, before Qt's own interfaces; so
// only the class itself is answered, and a class of Qt's under it keeps Qt's role.
QAccessibleInterface* WindowInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) {
        return nullptr;
    }
    const QMetaObject* windowClass = widget->metaObject();
    if (className != QLatin1String(windowClass->className()) ||
        windowClass->superClass() != &QWidget::staticMetaObject) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void ReportOwnWindowsAsWindows() {
    QAccessible::installFactory(WindowInterface);
}

} // namespace nuvro
