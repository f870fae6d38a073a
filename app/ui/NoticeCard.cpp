#include "ui/NoticeCard.h"

#include "base/Log.h"
#include "base/RTL.h"
#include "ui/FloatingCard.h"
#include "ui/Water.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace murmelo {
namespace {

// The card goes at a click anywhere on it.
class ClickAway : public QObject {
public:
    ClickAway(QWidget* card, std::function<void()> away) : QObject(card), away_(std::move(away)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) away_();
        return false;
    }

private:
    std::function<void()> away_;
};

}  // namespace

NoticeCard::~NoticeCard() {
    *alive_ = false;
    hide();
}

void NoticeCard::tell(const QString& title, const QString& body) {
    hide();
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    const Water w{dark, false};
    auto panel = std::make_unique<FloatingCardSurface>(w);
    FloatingCard::setUpWindow(panel.get(), FloatingCard::Clicks::taken, Qt::NoDropShadowWindowHint);
    auto* column = new QVBoxLayout(panel.get());
    column->setSpacing(7);
    column->setContentsMargins(14, 12, 14, 12);
    column->addWidget(FloatingCard::label(title, F::small(), w.warn(), panel.get()));
    auto* line = FloatingCard::label(body, F::sec(), w.ink(), panel.get(), true);
    line->setMinimumWidth(280);
    column->addWidget(line);
    RTL::apply(panel.get());
    std::weak_ptr<bool> alive = alive_;
    panel->installEventFilter(new ClickAway(panel.get(), [this, alive] {
        // Not from inside the card's own event: it is deleted on the way out.
        MainQueue::shared().post([this, alive] { if (!alive.expired()) hide(); });
    }));
    panel->adjustSize();
    panel->setGeometry(FloatingCard::placement(panel->sizeHint()));
    panel->show();
    panel_ = std::move(panel);
    hideWork_ = MainQueue::shared().after(LIFETIME, [this, alive] { if (!alive.expired()) hide(); });
}

void NoticeCard::hide() { FloatingCard::close(panel_, hideWork_); }

}  // namespace murmelo
