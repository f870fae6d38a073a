#pragma once
// The controls of a widget tree a screen reader could not name: whatever takes the focus or
// offers an action (a button, a switch, a field, a picker) whose accessible name is empty.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

namespace murmelo::test {

inline QStringList unnamedControls(QWidget* root) {
    QStringList out;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (w != root && !w->isVisibleTo(root)) continue;
        QAccessibleInterface* ax = QAccessible::queryAccessibleInterface(w);
        if (!ax) continue;
        switch (ax->role()) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::ButtonMenu:
        case QAccessible::Link:
            break;
        default: continue;
        }
        if (ax->text(QAccessible::Name).trimmed().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
    }
    return out;
}

}  // namespace murmelo::test
