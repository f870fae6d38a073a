#include "ui/ScreenNotice.h"

#include "platform/MainQueue.h"
#include "platform/Service.h"
#include "ui/FloatingCard.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <memory>

namespace murmelo {
namespace {

struct Shown {
    std::unique_ptr<QWidget> card;
    TimerHandle hide;
};

Shown& shown() {
    static Shown s;
    return s;
}

}  // namespace

void ScreenNotice::show(const QString& title, const QString& detail) {
    Shown& s = shown();
    // A newer notice takes the place of the one on screen.
    FloatingCard::close(s.card, s.hide);
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    Water water;
    water.dark = dark;
    auto card = std::make_unique<FloatingCardSurface>(water);
    FloatingCard::setUpWindow(card.get(), FloatingCard::Clicks::passThrough);
    card->setWindowTitle(title);
    auto* layout = new QVBoxLayout(card.get());
    layout->setContentsMargins(16, 12, 16, 12);
    QFont heading = card->font();
    heading.setBold(true);
    layout->addWidget(FloatingCard::label(title, heading, water.ink(), card.get()));
    if (!detail.isEmpty()) {
        QLabel* body = FloatingCard::label(detail, card->font(), water.dim(), card.get(), true);
        body->setMaximumWidth(340);
        layout->addWidget(body);
    }
    card->adjustSize();
    card->setGeometry(FloatingCard::primaryPlacement(card->size().expandedTo(card->sizeHint()), FloatingCard::edgeGap));
    card->show();
    s.card = std::move(card);
    s.hide = MainQueue::shared().after(SHOWN_SECONDS, [] {
        Shown& now = shown();
        FloatingCard::close(now.card, now.hide);
    });
}

ScreenNotice& ScreenNotice::shared() { return sharedService<ScreenNotice>(); }

}  // namespace murmelo
