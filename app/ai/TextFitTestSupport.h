#pragma once
// Whether every text of a window can be read whole at the size it was given: a label that is
// cut, a button whose title is wider than the button, a field whose placeholder runs out of
// it. Texts are measured with the font each widget draws with.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace murmelo::test {

// Lays the window out as a show would, without needing it on a screen.
inline void layOut(QWidget* root) {
    // Rows a rebuild replaced are gone once their deferred deletion ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root->ensurePolished();
    for (QWidget* w : root->findChildren<QWidget*>()) w->ensurePolished();
    if (root->layout()) root->layout()->activate();
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->layout()) w->layout()->activate();
}

// Every text that does not fit, as "what: text (needed > given)"; empty when all fit.
inline QStringList unfitTexts(QWidget* root) {
    layOut(root);
    QStringList out;
    const auto note = [&](const QString& what, const QString& text, int needed, int given) {
        out << QStringLiteral("%1: «%2» (%3 > %4)").arg(what, text).arg(needed).arg(given);
    };
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->isHidden() || l->text().isEmpty() || (l->pixmap().isNull() == false)) continue;
        const int given = l->contentsRect().width();
        if (l->wordWrap()) {
            const int needed = l->heightForWidth(l->width());
            if (needed > l->height() + 1) note(QStringLiteral("wrapped label, height"), l->text(), needed, l->height());
            continue;
        }
        const int needed = l->fontMetrics().horizontalAdvance(l->text());
        if (needed > given + 1) note(QStringLiteral("label"), l->text(), needed, given);
    }
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->isHidden() || b->text().isEmpty()) continue;
        const int needed = qobject_cast<QPushButton*>(b) ? b->sizeHint().width() : b->fontMetrics().horizontalAdvance(b->text());
        if (needed > b->width() + 1) note(QStringLiteral("button"), b->text(), needed, b->width());
    }
    for (QLineEdit* e : root->findChildren<QLineEdit*>()) {
        if (e->isHidden() || e->placeholderText().isEmpty()) continue;
        const int needed = e->fontMetrics().horizontalAdvance(e->placeholderText()) + 8;
        if (needed > e->width()) note(QStringLiteral("placeholder"), e->placeholderText(), needed, e->width());
    }
    return out;
}

}  // namespace murmelo::test
