#include "settings/controls/PrefsInputControls.h"

#include "base/Localization.h"
#include "ui/Symbols.h"
#include "ui/ContinuousCorners.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace murmelo {

QColor prefsFieldFill(const Water& w) { return w.dark ? w.fill() : srgb(1, 1, 1, 0.54); }

QSizeF prefsSymbolSize(const QFont& font) {
    // A symbol stands as tall as the capitals of the text beside it.
    const double side = std::ceil(QFontMetricsF(font).ascent());
    return {side, side};
}

namespace {

QLabel* captionLabel(const QString& text, const Water& w, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(F::text());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, w.cap());
    l->setPalette(pal);
    return l;
}

// A frameless line edit drawn on its parent's surface.
void makeBare(QLineEdit* edit, const QFont& font, const Water& w) {
    edit->setFrame(false);
    edit->setFont(font);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, w.ink());
    pal.setColor(QPalette::PlaceholderText, w.cap());
    pal.setColor(QPalette::Highlight, [&] {
        QColor c = w.acc();
        c.setAlphaF(0.28f);
        return c;
    }());
    pal.setColor(QPalette::HighlightedText, w.ink());
    edit->setPalette(pal);
    edit->setAutoFillBackground(false);
}

void dimWhenDisabled(QWidget* widget, bool enabled) {
    if (enabled) return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(PREFS_DISABLED_OPACITY);
    widget->setGraphicsEffect(effect);
}

// The picker's face: the current title, a spacer and the up-down chevron.
class PickerFace : public QAbstractButton {
public:
    PickerFace(const QString& title, const Water& w, QWidget* parent) : QAbstractButton(parent), w_(w) {
        setText(title);
        setMinimumHeight(int(PrefsPicker::minHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override {
        const int text = QFontMetrics(F::text()).horizontalAdvance(this->text());
        return {int(2 * 8 + text + 5 + 12), int(PrefsPicker::minHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!isEnabled()) p.setOpacity(PREFS_DISABLED_OPACITY);
        const QRectF r = QRectF(rect()).adjusted(8, 4, -8, -4);
        const QSizeF symbol = prefsSymbolSize(F::small());
        const QRectF sym(r.right() - symbol.width(), r.center().y() - symbol.height() / 2, symbol.width(), symbol.height());
        Symbols::paint(p, sym, QStringLiteral("chevron.up.chevron.down"), w_.cap());
        p.setFont(F::text());
        p.setPen(w_.ink());
        const QRectF textRect(r.left(), r.top(), std::max(0.0, sym.left() - 5 - r.left()), r.height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(F::text()).elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }

private:
    Water w_;
};

// The picker's box: the rounded surface behind the inline label and the face.
class PickerBox : public QWidget {
public:
    PickerBox(const Water& w, QWidget* parent) : QWidget(parent), w_(w) { setMinimumHeight(int(PrefsPicker::minHeight)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor fill = w_.dark ? srgb(1, 1, 1, 0.075) : srgb(1, 1, 1, 0.54);
        const QColor line = w_.dark ? QColor::fromRgbF(150 / 255.f, 200 / 255.f, 215 / 255.f, 0.28f) : w_.edge();
        ContinuousCorners::paint(p, QRectF(rect()), PrefsPicker::radius, fill, line);
    }

private:
    Water w_;
};

// The picker's face as a screen reader hears it: a combo box named by what it sets - the
// picker's label, the name the page gave the picker, or the title of the settings row that
// holds it - never by the option it shows, which is its value; it opens its menu when pressed.
class PickerFaceAccessible final : public QAccessibleWidget {
public:
    explicit PickerFaceAccessible(QAbstractButton* face) : QAccessibleWidget(face, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return face()->text();
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        // The nearest name up: the face's label, the picker's, or the settings row's title.
        for (QWidget* up = face(); up; up = up->parentWidget())
            if (!up->accessibleName().isEmpty()) return up->accessibleName();
        return face()->text();
    }
    QStringList actionNames() const override {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() || name == showMenuAction()) face()->click();
        else QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* face() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* pickerFaceAccessible(const QString&, QObject* object) {
    if (auto* face = dynamic_cast<PickerFace*>(object)) return new PickerFaceAccessible(face);
    return nullptr;
}

class ClearButton : public QAbstractButton {
public:
    ClearButton(const Water& w, QWidget* parent) : QAbstractButton(parent), w_(w) {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(L(QStringLiteral("prefs.history.search.clear"), QStringLiteral("Очистить поиск")));
    }
    QSize sizeHint() const override { return prefsSymbolSize(F::small()).toSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Symbols::paint(p, QRectF(rect()), QStringLiteral("xmark.circle.fill"), w_.cap());
    }

private:
    Water w_;
};

class MagnifierMark : public QWidget {
public:
    MagnifierMark(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {
        setFixedSize(prefsSymbolSize(F::small()).toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Symbols::paint(p, QRectF(rect()), QStringLiteral("magnifyingglass"), w_.cap());
    }

private:
    Water w_;
};

}  // namespace

// --- Picker ----------------------------------------------------------------------------------

PrefsPicker::PrefsPicker(const QString& label, QList<Entry> entries, const QString& title, bool enabled, bool stacked,
                         const Water& w, std::function<void(int)> pickIndex, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)), title_(title), w_(w), pickIndex_(std::move(pickIndex)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    if (stacked && !label.isEmpty()) column->addWidget(label_ = captionLabel(label, w, this));
    box_ = new PickerBox(w, this);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!stacked && !label.isEmpty()) row->addWidget(label_ = captionLabel(label, w, box_));
    static const bool factory = [] {
        QAccessible::installFactory(pickerFaceAccessible);
        return true;
    }();
    (void)factory;
    face_ = new PickerFace(title, w, box_);
    // Without a label of its own the face is named by what holds it (see its accessible).
    if (!label.isEmpty()) face_->setAccessibleName(label);
    face_->setEnabled(enabled);
    row->addWidget(face_, 1);
    column->addWidget(box_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(face_, &QAbstractButton::clicked, this, [this] { open(); });
}

QMenu* PrefsPicker::buildMenu() {
    delete menu_;
    menu_ = new QMenu(this);
    for (int i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.separated) menu_->addSeparator();
        QAction* a = menu_->addAction(e.title);
        a->setEnabled(e.enabled);
        if (marksChoice_) {
            a->setCheckable(true);
            a->setChecked(e.title == title_);
        }
        QObject::connect(a, &QAction::triggered, this, [this, i] {
            if (pickIndex_) pickIndex_(i);
        });
    }
    return menu_;
}

void PrefsPicker::open() {
    if (!face_->isEnabled()) return;
    buildMenu()->popup(face_->mapToGlobal(QPoint(0, face_->height())));
}

// --- Field -----------------------------------------------------------------------------------

PrefsField::PrefsField(const QString& text, const QString& placeholder, const Water& w, bool enabled,
                       std::function<void(const QString&)> edited, QWidget* parent)
    : QWidget(parent), placeholder_(placeholder), w_(w), edited_(std::move(edited)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    edit_ = new QLineEdit(text, this);
    makeBare(edit_, F::text(), w);
    edit_->setAccessibleName(placeholder);
    edit_->setEnabled(enabled);
    row->addWidget(edit_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        update();
        if (edited_) edited_(t);
    });
    QObject::connect(edit_, &QLineEdit::textChanged, this, [this] { update(); });
    dimWhenDisabled(this, enabled);
}

void PrefsField::setText(const QString& text) {
    if (edit_->text() != text) edit_->setText(text);
}

void PrefsField::setName(const QString& name) {
    edit_->setAccessibleName(name);
    edit_->setAccessibleDescription(placeholder_);
}

bool PrefsField::placeholderShown() const { return edit_->text().isEmpty() && !placeholder_.isEmpty(); }

void PrefsField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ContinuousCorners::paint(p, QRectF(rect()), radius, prefsFieldFill(w_), w_.line());
    if (!placeholderShown()) return;
    // Our own placeholder: the line edit's would vanish while it has the focus.
    p.setFont(F::text());
    p.setPen(w_.cap());
    const QRect area = edit_->geometry();
    const int inner = 2;  // where a frameless QLineEdit starts its text
    p.drawText(QRectF(area).adjusted(inner, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(F::text()).elidedText(placeholder_, Qt::ElideRight, area.width()));
}

// --- Search field -----------------------------------------------------------------------------

PrefsSearchField::PrefsSearchField(const QString& text, const QString& placeholder, const Water& w,
                                   std::function<void(const QString&)> edited, QWidget* parent)
    : QWidget(parent), w_(w), edited_(std::move(edited)) {
    setFixedHeight(int(fieldHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(7);
    row->addWidget(new MagnifierMark(w, this));
    edit_ = new QLineEdit(text, this);
    makeBare(edit_, F::sec(), w);
    edit_->setPlaceholderText(placeholder);
    edit_->setAccessibleName(placeholder);
    row->addWidget(edit_, 1);
    clear_ = new ClearButton(w, this);
    clear_->setVisible(!text.isEmpty());
    row->addWidget(clear_);
    QObject::connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) { clear_->setVisible(!t.isEmpty()); });
    QObject::connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (edited_) edited_(t);
    });
    QObject::connect(clear_, &QAbstractButton::clicked, this, [this] {
        edit_->clear();
        if (edited_) edited_(QString());
    });
}

void PrefsSearchField::setText(const QString& text) {
    if (edit_->text() != text) edit_->setText(text);
}

void PrefsSearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ContinuousCorners::paint(p, QRectF(rect()), radius, prefsFieldFill(w_), w_.line());
}

// --- Text area --------------------------------------------------------------------------------

void PrefsTextArea::setName(const QString& name) {
    setAccessibleName(name);
    verticalScrollBar()->setAccessibleName(name);
}

PrefsTextArea::PrefsTextArea(const QString& text, const Water& w, bool mono, bool smart, bool editable,
                             std::function<void(const QString&)> binding, QWidget* parent)
    : QPlainTextEdit(parent), mono_(mono), smart_(smart), binding_(std::move(binding)) {
    setFrameShape(QFrame::NoFrame);
    // Tab leads on to the next control: a list of terms or rules has no use for a tab character.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    document()->setDocumentMargin(inset);
    viewport()->setAutoFillBackground(false);
    // Font and substitution are chosen once, when the area is made.
    if (mono) {
        setFont(F::make(QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), monoFontSize,
                        QFont::Normal));
    } else {
        setFont(F::system(textFontSize));
    }
    // The caret is drawn in the accent colour by paintEvent.
    setCursorWidth(0);
    setPlainText(text);
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (binding_) binding_(toPlainText());
    });
    update(text, w, editable, binding_);
}

void PrefsTextArea::update(const QString& text, const Water& w, bool editable,
                           std::function<void(const QString&)> binding) {
    binding_ = std::move(binding);
    setReadOnly(!editable);
    applyLook(w);
    if (toPlainText() != text) setPlainText(text);
}

void PrefsTextArea::applyLook(const Water& w) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, w.ink());
    QColor sel = w.acc();
    sel.setAlphaF(0.28f);
    pal.setColor(QPalette::Highlight, sel);
    pal.setColor(QPalette::HighlightedText, w.ink());
    setPalette(pal);
    caret_ = w.acc();
    viewport()->update();
}

void PrefsTextArea::paintEvent(QPaintEvent* e) {
    QPlainTextEdit::paintEvent(e);
    if (!hasFocus() || isReadOnly()) return;
    QPainter p(viewport());
    const QRect r = cursorRect();
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), caret_);
}

void PrefsTextArea::keyPressEvent(QKeyEvent* e) {
    const QString typed = e->text();
    QPlainTextEdit::keyPressEvent(e);
    if (smart_ && !isReadOnly() && typed.size() == 1) substitute(typed.front());
}

void PrefsTextArea::substitute(QChar typed) {
    if (typed != u'"' && typed != u'\'' && typed != u'-') return;
    QTextCursor cur = textCursor();
    const int pos = cur.position();
    if (cur.hasSelection() || pos < 1 || document()->characterAt(pos - 1) != typed) return;
    int from = pos - 1;
    QString replacement;
    if (typed == u'-') {
        if (pos < 2 || document()->characterAt(pos - 2) != u'-') return;
        from = pos - 2;
        replacement = QStringLiteral("—");
    } else {
        // Opening after the start of a line, a space or an opening bracket; closing otherwise.
        const QChar before = pos >= 2 ? document()->characterAt(pos - 2) : QChar();
        const bool opening = pos < 2 || cur.positionInBlock() < 2 || before.isSpace() ||
                             QStringLiteral("([{«„“‘—").contains(before);
        if (typed == u'"') replacement = opening ? QStringLiteral("“") : QStringLiteral("”");
        else replacement = opening ? QStringLiteral("‘") : QStringLiteral("’");
    }
    // One block, so that one undo brings back what was typed.
    cur.beginEditBlock();
    cur.setPosition(from);
    cur.setPosition(pos, QTextCursor::KeepAnchor);
    cur.insertText(replacement);
    cur.endEditBlock();
    setTextCursor(cur);
}

}  // namespace murmelo
