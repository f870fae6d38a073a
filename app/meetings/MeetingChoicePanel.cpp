#include "meetings/MeetingChoicePanel.h"

#include "base/Defaults.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "base/RTL.h"
#include "meetings/MeetingIndicator.h"
#include "meetings/MeetingJobs.h"
#include "meetings/MeetingNotesOffer.h"
#include "meetings/MeetingPill.h"
#include "meetings/MeetingTranscriber.h"
#include "meetings/MeetingsWindow.h"
#include "ui/FloatingCard.h"
#include "ui/OrbLogo.h"
#include "ui/Spinner.h"
#include "ui/Water.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace murmelo {
namespace {

QString hintFor(bool cloudAllowed) {
    return cloudAllowed ? L(QStringLiteral("meeting.panel.hint.cloud"),
                            QStringLiteral("Расшифровка местная. Заметки и резюме делает облачная модель - расшифровка уйдёт наружу."))
                        : L(QStringLiteral("meeting.panel.hint.off"), QStringLiteral("Расшифровка местная. Отправка в облако выключена "
                                                                                    "в настройках, заметки и резюме недоступны."));
}

QString failedBody() {
    return L(QStringLiteral("meeting.notes.failed.body"), QStringLiteral("Расшифровка на месте - попробовать можно позже."));
}

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

}  // namespace

// ---- The card

MeetingChoiceView::MeetingChoiceView(bool dark, std::function<void(std::optional<MeetingNotes::Kind>)> act,
                                     std::function<void()> close)
    : dark_(dark) {
    const Water w{dark, false};
    setFixedWidth(WIDTH);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new OrbLogo(26, true, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = FloatingCard::label({}, F::bold(), w.ink(), this);
    meta_ = FloatingCard::label({}, F::sec(), w.cap(), this);
    texts->addWidget(title_);
    texts->addWidget(meta_);
    header->addLayout(texts, 1);
    header->addSpacing(8);
    auto* closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("close"));
    // Only a cross is drawn: a screen reader hears what it does.
    closeButton->setAccessibleName(L(QStringLiteral("meeting.panel.close"), QStringLiteral("Закрыть")));
    closeButton->setFlat(true);
    const double closeSide = MeetingPill::symbolSide(F::small());
    closeButton->setIcon(QIcon(MeetingPill::symbolPixmap(QStringLiteral("xmark"), closeSide, w.cap(), devicePixelRatioF())));
    closeButton->setIconSize(QSize(int(closeSide), int(closeSide)));
    closeButton->setProperty("symbol", QStringLiteral("xmark"));
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }").arg(css(w.cap())));
    connect(closeButton, &QPushButton::clicked, this, [close] { close(); });
    header->addWidget(closeButton);
    column->addLayout(header);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(pill(L(QStringLiteral("meeting.panel.transcribe"), QStringLiteral("Расшифровать")),
                            QStringLiteral("text.alignleft"), true, [act] { act(std::nullopt); }));
    actions->addWidget(pill(MeetingNotes::title(MeetingNotes::Kind::notes), QStringLiteral("list.bullet.rectangle"), false,
                            [act] { act(MeetingNotes::Kind::notes); }));
    actions->addWidget(pill(MeetingNotes::title(MeetingNotes::Kind::summary), QStringLiteral("text.quote"), false,
                            [act] { act(MeetingNotes::Kind::summary); }));
    actions->addStretch(1);
    column->addLayout(actions);

    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    spinner_ = new Spinner(w.cap(), 1.6, this);
    spinner_->setObjectName(QStringLiteral("spinner"));
    spinner_->setFixedSize(16, 16);
    hintRow->addWidget(spinner_, 0, Qt::AlignVCenter);
    hint_ = FloatingCard::label({}, F::small(), w.cap(), this);
    hint_->setWordWrap(true);
    hintRow->addWidget(hint_, 1);
    column->addLayout(hintRow);
}

QAbstractButton* MeetingChoiceView::pill(const QString& title, const QString& symbol, bool accent, std::function<void()> act) {
    const Water w{dark_, false};
    QColor fill = w.acc();
    fill.setAlphaF(0.14);
    QColor line = w.acc();
    line.setAlphaF(0.34);
    auto* button = new MeetingPill(title, symbol, {}, {accent ? w.acc() : w.dim(), accent ? fill : w.fill(), accent ? line : w.line()},
                                   this);
    button->setObjectName(title);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QAbstractButton::clicked, this, [act] { act(); });
    pills_ << button;
    return button;
}

void MeetingChoiceView::refresh(const MeetingChoiceState& state) {
    title_->setText(state.title);
    meta_->setText(state.meta);
    hint_->setText(state.hint);
    spinner_->setVisible(state.busy);
    for (QAbstractButton* p : pills_) p->setEnabled(!state.busy);
    adjustSize();
}

void MeetingChoiceView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Water w{dark_, false};
    FloatingCard::paintSurface(p, rect(), w, 16);
}

// ---- The controller

MeetingChoicePanel& MeetingChoicePanel::shared() {
    static auto* panel = new MeetingChoicePanel;  // lives as long as the process
    return *panel;
}

MeetingChoicePanel::MeetingChoicePanel() {
    cloudWatch_ = QObject::connect(&Defaults::shared(), &Defaults::changed, [this](const QString& key) {
        if (key != MeetingNotes::CLOUD_KEY || !view_ || state_.busy) return;
        // Only the hint about the switch itself; an answer or a failure on the card stays.
        const QString blocked = L(QStringLiteral("meeting.panel.blocked"), QStringLiteral("Отправка в облако выключена в настройках"));
        const QString hint = cloudHint();
        if (state_.hint == hint) return;
        if (state_.hint != blocked && state_.hint != hintFor(true) && state_.hint != hintFor(false)) return;
        setState([&](MeetingChoiceState& s) { s.hint = hint; });
    });
}

MeetingChoicePanel::~MeetingChoicePanel() {
    QObject::disconnect(cloudWatch_);
    hide();
}

QString MeetingChoicePanel::cloudHint() { return hintFor(MeetingNotes::cloudAllowed()); }

QString MeetingChoicePanel::details(const std::optional<MeetingStore::Meta>& meta) {
    QStringList parts;
    // A full disk cut the recording short: the card says how much of it is there.
    if (meta && meta->offeredSeconds > meta->seconds)
        parts << MeetingIndicator::writtenText(qint64(meta->seconds), qint64(meta->offeredSeconds)) + QStringLiteral(": ") +
                     L(QStringLiteral("meetings.mark.cut"), QStringLiteral("диск не принял запись"));
    else if (meta && meta->seconds > 0) parts << MeetingTranscriber::durationText(meta->seconds);
    if (meta && meta->app) parts << *meta->app;
    return parts.join(QStringLiteral(" · "));
}

void MeetingChoicePanel::show(const MeetingStore::Folder& folder) {
    folder_ = folder;
    ++card_;
    const std::optional<MeetingStore::Meta> meta = MeetingStore::read(folder);
    state_.title = L(QStringLiteral("meeting.panel.title"), QStringLiteral("Запись готова"));
    state_.meta = details(meta);
    state_.hint = cloudHint();
    state_.busy = false;
    build();
    // Placed by the size it will have, laid out: a smaller hint would push it off the edge.
    window_->adjustSize();
    window_->setGeometry(FloatingCard::primaryPlacement(window_->size().expandedTo(window_->sizeHint()), SCREEN_GAP));
    window_->show();
    scheduleHide();
}

void MeetingChoicePanel::build() {
    hide();
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    std::weak_ptr<bool> alive = alive_;
    auto view = std::make_unique<MeetingChoiceView>(
        dark, [this, alive](std::optional<MeetingNotes::Kind> kind) { if (!alive.expired()) act(kind); },
        [this, alive] { if (!alive.expired()) hide(); });
    // The card is shown without activating: it never takes the focus from the window in use.
    FloatingCard::setUpWindow(view.get(), FloatingCard::Clicks::taken);
    view->setWindowTitle(state_.title);
    RTL::apply(view.get());
    view->refresh(state_);
    view_ = view.get();
    window_ = std::move(view);
}

void MeetingChoicePanel::scheduleHide() {
    hideWork_.cancel();
    std::weak_ptr<bool> alive = alive_;
    hideWork_ = MainQueue::shared().after(AUTO_HIDE, [this, alive] { if (!alive.expired()) hide(); });
}

void MeetingChoicePanel::hide() {
    view_ = nullptr;
    FloatingCard::close(window_, hideWork_);
}

void MeetingChoicePanel::setState(const std::function<void(MeetingChoiceState&)>& change) {
    change(state_);
    if (view_) view_->refresh(state_);
}

void MeetingChoicePanel::act(std::optional<MeetingNotes::Kind> kind) {
    if (!folder_) return;
    // Once the user pressed something the card stays until it is done or closed.
    hideWork_.cancel();
    hideWork_.reset();
    if (kind && !MeetingNotes::cloudAllowed()) {
        setState([](MeetingChoiceState& s) {
            s.hint = L(QStringLiteral("meeting.panel.blocked"), QStringLiteral("Отправка в облако выключена в настройках"));
        });
        return;
    }
    const MeetingStore::Folder folder = *folder_;
    // Nothing leaves before the user saw how much would and said yes; without a transcript
    // there is nothing to count yet, so it is made first and the question comes after.
    if (kind && folder.hasTranscript()) {
        askThenSend(card_, folder, *kind);
        return;
    }
    setState([](MeetingChoiceState& s) {
        s.busy = true;
        s.hint = L(QStringLiteral("meetings.busy.transcribe"), QStringLiteral("Расшифровываю…"));
    });
    const quint64 card = card_;
    MeetingJobs& jobs = MeetingJobs::shared();
    std::weak_ptr<bool> alive = alive_;
    jobs.background([this, alive, card, folder, kind, transcribe = jobs.transcribe] {
        std::optional<QString> error;
        if (!folder.hasTranscript()) {
            // A transcription that wrote nothing is a failure of its own, not a done meeting.
            const MeetingTranscriber::Saved written = transcribe(folder);
            if (!written || !folder.hasTranscript()) {
                logLine(QStringLiteral("⚠ встреча/расшифровка: ничего не записано в ") + folder.name());
                error = written.failure.isEmpty()
                            ? L(QStringLiteral("meeting.panel.transcribe.failed"),
                                QStringLiteral("Расшифровка не получилась - запись на месте, попробовать можно позже."))
                            : written.failure;
            }
        }
        MainQueue::shared().post([this, alive, card, folder, kind, error] {
            if (alive.expired()) return;
            if (!error && kind) askThenSend(card, folder, *kind);
            else finish(card, folder, error ? std::nullopt : kind, error);
        });
    });
}

void MeetingChoicePanel::askThenSend(quint64 card, const MeetingStore::Folder& folder, MeetingNotes::Kind kind) {
    std::weak_ptr<bool> alive = alive_;
    // Nothing is being done while the question is open: the card waits for the answer.
    if (card == card_) setState([](MeetingChoiceState& s) {
        s.busy = false;
        s.hint = L(QStringLiteral("meeting.panel.asking"), QStringLiteral("Жду ответа: отправлять ли расшифровку"));
    });
    MeetingNotesOffer::consent(folder, kind, [this, alive, card, folder, kind](bool send) {
        if (alive.expired()) return;
        if (!send) {
            if (card == card_) setState([](MeetingChoiceState& s) {
                s.busy = false;
                s.hint = L(QStringLiteral("meeting.panel.notsent"), QStringLiteral("Ничего не отправлено."));
            });
            return;
        }
        if (card == card_) setState([](MeetingChoiceState& s) {
            s.busy = true;
            s.hint = L(QStringLiteral("meeting.panel.busy.notes"), QStringLiteral("Спрашиваю модель…"));
        });
        MeetingJobs& jobs = MeetingJobs::shared();
        jobs.background([this, alive, card, folder, kind, send = jobs.send] {
            std::optional<QString> error;
            MeetingNotes::Failure failure;
            if (!send(folder, kind, &failure)) {
                logLine(QStringLiteral("⚠ встреча/") + MeetingNotes::rawValue(kind) + QStringLiteral(": ") + failure.logText());
                error = failure.description() + QStringLiteral(" ") + failedBody();
            }
            MainQueue::shared().post([this, alive, card, folder, kind, error] {
                if (!alive.expired()) finish(card, folder, kind, error);
            });
        });
    });
}

void MeetingChoicePanel::finish(quint64 card, const MeetingStore::Folder& folder, std::optional<MeetingNotes::Kind> kind,
                                std::optional<QString> error) {
    // A newer meeting's card is not this job's to change or hide.
    const bool own = card == card_;
    if (error) {
        if (own) setState([&](MeetingChoiceState& s) {
            s.busy = false;
            s.hint = *error;
        });
        return;
    }
    if (own) hide();
    // The meeting opens even when its card was closed meanwhile: the user asked for it.
    MeetingsWindow::shared().showWindow(folder, kind);
}

}  // namespace murmelo
