#include "settings/controls/PrefsLayoutPieces.h"

#include "settings/controls/PrefsInputControls.h"
#include "ui/ContinuousCorners.h"
#include "ui/Symbols.h"

#include "base/Localization.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {

// --- Models ----------------------------------------------------------------------------

QColor PrefsNavRowModel::fill() const {
    if (selected) return w.prefsSidebarSelected();
    return hovered ? w.prefsSidebarHover() : QColor(Qt::transparent);
}

QString prefsSectionText(const QString& text) {
    // QString's mapping is Unicode's default one; QLocale's would follow the user's locale.
    return text.toUpper();
}

namespace PrefsWrapFlow {

QSizeF measure(const QList<QSizeF>& items, double spacing, std::optional<double> width) {
    const double available = width.value_or(openWidth);
    double rowW = 0, rowH = 0, finished = 0;
    for (const QSizeF& s : items) {
        const double candidate = rowW == 0 ? s.width() : rowW + spacing + s.width();
        if (rowW > 0 && candidate > available) {
            finished += rowH + spacing;
            rowW = s.width();
            rowH = s.height();
        } else {
            rowW = candidate;
            rowH = std::max(rowH, s.height());
        }
    }
    return {available, finished + rowH};
}

QList<QRectF> place(const QList<QSizeF>& items, double spacing, const QRectF& bounds) {
    QList<QRectF> out;
    double x = bounds.left(), y = bounds.top(), rowH = 0;
    for (const QSizeF& s : items) {
        if (x > bounds.left() && x + s.width() > bounds.right()) {
            y += rowH + spacing;
            x = bounds.left();
            rowH = 0;
        }
        out << QRectF(QPointF(x, y), s);
        rowH = std::max(rowH, s.height());
        x += s.width() + spacing;
    }
    return out;
}

}  // namespace PrefsWrapFlow

double prefsBarFill(double width, double value) {
    if (std::isnan(value)) return 0;
    return width * std::clamp(value, 0.0, 1.0);
}

// --- Rail entry ------------------------------------------------------------------------

namespace {

// The rail as assistive technology sees it: a page tab list whose tabs carry the page's name,
// the selected state and a press.
class NavRowAccessible : public QAccessibleWidget {
public:
    explicit NavRowAccessible(PrefsNavRow* row) : QAccessibleWidget(row, QAccessible::PageTab) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->model.selected;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) row()->press();
    }

private:
    PrefsNavRow* row() const { return static_cast<PrefsNavRow*>(widget()); }
};

// Neither class has a meta-object of its own, so the factory is asked with "QWidget": the cast
// decides.
QAccessibleInterface* navAccessible(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (auto* row = dynamic_cast<PrefsNavRow*>(object)) return new NavRowAccessible(row);
    if (auto* list = dynamic_cast<PrefsNavList*>(object)) return new QAccessibleWidget(list, QAccessible::PageTabList);
    return nullptr;
}

void installNavAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(navAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

PrefsNavList::PrefsNavList(QWidget* parent) : QWidget(parent) {
    installNavAccessible();
    setAccessibleName(L(QStringLiteral("prefs.window.pages"), QStringLiteral("Разделы настроек")));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
}

PrefsNavRow::PrefsNavRow(PrefsTab tab, bool selected, const Water& w, std::function<void()> action, QWidget* parent)
    : QWidget(parent), model{tab, selected, w}, action_(std::move(action)) {
    installNavAccessible();
    setFixedHeight(int(PrefsNavRowModel::height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(model.title());
    setAccessibleName(model.title());
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void PrefsNavRow::setSelected(bool selected) {
    if (model.selected == selected) return;
    model.selected = selected;
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PrefsNavRow::press() {
    if (action_) action_();
}

QSize PrefsNavRow::sizeHint() const {
    QFont f = F::section();
    f.setWeight(QFont::DemiBold);
    const int text = QFontMetrics(f).horizontalAdvance(model.title());
    return {int(2 * model.padding + model.iconWidth + model.spacing + text), int(model.height)};
}

void PrefsNavRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(rect());
    ContinuousCorners::paint(p, r, model.radius, model.fill(), model.outline());
    QFont f = F::section();
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(model.content());
    const double textX = model.padding + model.iconWidth + model.spacing;
    const QRectF iconFrame(model.padding, 0, model.iconWidth, r.height());
    const double side = std::min(model.iconWidth, prefsSymbolSize(F::name()).height());
    Symbols::paint(p, QRectF(iconFrame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), model.icon(),
                   model.content());
    const QRectF textRect(textX, 0, std::max(0.0, r.width() - textX - model.padding), r.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(model.title(), Qt::ElideRight, int(textRect.width())));
}

void PrefsNavRow::enterEvent(QEnterEvent*) {
    model.hovered = true;
    update();
}

void PrefsNavRow::leaveEvent(QEvent*) {
    model.hovered = false;
    update();
}

void PrefsNavRow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) press();
}

void PrefsNavRow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) {
        press();
        return;
    }
    QWidget::keyPressEvent(e);
}

// --- Group -------------------------------------------------------------------------------

namespace {

// Paints the group's outline above its rows, so that a row's highlight never covers it.
class GroupOutline : public QWidget {
public:
    GroupOutline(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ContinuousCorners::paint(p, QRectF(rect()), PrefsGroup::radius, Qt::transparent, w_.line());
    }

private:
    Water w_;
};

}  // namespace

PrefsGroup::PrefsGroup(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(1, 1, 1, 1);
    content_->setSpacing(0);
    content_->setAlignment(Qt::AlignTop);
    outline_ = new GroupOutline(w, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

QColor PrefsGroup::fill() const { return w_.dark ? w_.fill() : srgb(1, 1, 1, 0.32); }

QPainterPath PrefsGroup::shape() const { return ContinuousCorners::path(QRectF(rect()), radius); }

void PrefsGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ContinuousCorners::paint(p, QRectF(rect()), radius, fill(), Qt::transparent);
}

void PrefsGroup::resizeEvent(QResizeEvent*) {
    // The rows are cut to the corners: a mask clips children too.
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
    outline_->setGeometry(rect());
    outline_->raise();
}

// --- Section caption ------------------------------------------------------------------------

PrefsSectionLabel::PrefsSectionLabel(const QString& text, const Water& w, QWidget* parent)
    : QWidget(parent), text_(text), w_(w) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QFont PrefsSectionLabel::font() {
    QFont f = F::small();
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

QSize PrefsSectionLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return {int(std::ceil(leading + fm.horizontalAdvance(shownText()))), int(std::ceil(top + fm.height()))};
}

void PrefsSectionLabel::addTo(QVBoxLayout* column, PrefsSectionLabel* label, int spacing) {
    column->addWidget(label);
    column->addSpacing(std::max(0, spacing + int(bottom)));
}

void PrefsSectionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(w_.dim());
    const QFontMetrics fm(font());
    p.drawText(QPointF(leading, top + fm.ascent()), shownText());
}

// --- Wrap layout ------------------------------------------------------------------------------

PrefsWrap::PrefsWrap(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

PrefsWrap::~PrefsWrap() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void PrefsWrap::addItem(QLayoutItem* item) { items_ << item; }

QLayoutItem* PrefsWrap::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

QLayoutItem* PrefsWrap::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QList<QSizeF> PrefsWrap::ideal() const {
    QList<QSizeF> out;
    for (QLayoutItem* item : items_) out << QSizeF(item->sizeHint());
    return out;
}

QSize PrefsWrap::sizeHint() const { return PrefsWrapFlow::measure(ideal(), spacing_, std::nullopt).toSize(); }

QSize PrefsWrap::minimumSize() const { return {0, 0}; }

int PrefsWrap::heightForWidth(int width) const {
    return int(std::ceil(PrefsWrapFlow::measure(ideal(), spacing_, width).height()));
}

void PrefsWrap::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QList<QRectF> frames = PrefsWrapFlow::place(ideal(), spacing_, QRectF(rect));
    for (int i = 0; i < items_.size(); ++i) items_[i]->setGeometry(frames[i].toRect());
}

// --- Bar ---------------------------------------------------------------------------------------

PrefsBar::PrefsBar(double value, const Water& w, QWidget* parent) : QWidget(parent), value_(value), w_(w) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PrefsBar::setValue(double value) {
    value_ = value;
    update();
}

void PrefsBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(rect());
    const double capsule = r.height() / 2;
    ContinuousCorners::paint(p, r, capsule, w_.swOff(), Qt::transparent);
    const double fill = prefsBarFill(r.width(), value_);
    if (fill > 0) ContinuousCorners::paint(p, QRectF(0, 0, fill, r.height()), capsule, w_.acc(), Qt::transparent);
}

// --- Page height --------------------------------------------------------------------------------

PrefsPageHeightReader::PrefsPageHeightReader(QWidget* owner, std::function<void(double)> changed)
    : QObject(owner), changed_(std::move(changed)) {
    setObjectName(QStringLiteral("prefsPageHeightReader"));
}

PrefsPageHeightReader* PrefsPageHeightReader::of(QWidget* widget) {
    return widget ? widget->findChild<PrefsPageHeightReader*>(QStringLiteral("prefsPageHeightReader"),
                                                             Qt::FindDirectChildrenOnly)
                  : nullptr;
}

double PrefsPageHeightReader::value() const {
    double v = PrefsPageHeightKey::defaultValue;
    for (const auto& [writer, height] : values_)
        if (writer) PrefsPageHeightKey::reduce(v, height);
    return v;
}

void PrefsPageHeightReader::take(QWidget* writer, double height) {
    auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& e) { return e.first == writer; });
    if (it != values_.end()) {
        it->second = height;
    } else {
        values_.emplace_back(writer, height);
        // A page that goes away no longer counts.
        connect(writer, &QObject::destroyed, this, [this](QObject* gone) {
            std::erase_if(values_, [gone](const auto& e) { return e.first.data() == gone; });
            settle();
        });
    }
    settle();
}

void PrefsPageHeightReader::settle() {
    std::erase_if(values_, [](const auto& e) { return e.first.isNull(); });
    const double now = value();
    if (now == last_) return;
    last_ = now;
    if (changed_) changed_(now);
}

void PrefsPageHeightKey::write(QWidget* writer, double height) {
    for (QWidget* w = writer ? writer->parentWidget() : nullptr; w; w = w->parentWidget())
        if (PrefsPageHeightReader* reader = PrefsPageHeightReader::of(w)) {
            reader->take(writer, height);
            return;
        }
}

}  // namespace murmelo
