#include "onboarding/OnboardingCorePages.h"

#include "base/Localization.h"
#include "input/HotkeySign.h"
#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingFoundation.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "onboarding/OnboardingSidePages.h"
#include "onboarding/PermissionsStatus.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/Water.h"

#include "platform/AudioInput.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {

QString t(const char* key, const char* ru) { return L(QString::fromUtf8(key), QString::fromUtf8(ru)); }

// A read that was not joined counts as false: a page never claims what it was not told.
bool ask(const std::function<bool()>& reading) { return reading && reading(); }

// Puts `fresh` where `old` was. The old one may hold the button whose press led here, so it
// goes once the press is over.
void swapIn(QVBoxLayout* layout, QWidget*& old, QWidget* fresh) {
    if (old) {
        // The item that held the old widget is ours to delete.
        delete layout->replaceWidget(old, fresh);
        old->hide();
        old->deleteLater();
    }
    old = fresh;
    fresh->show();
}

// One action chip of the selection card; the lit one has a gradient, a meniscus outline and
// a teal shadow.
class ActionChip : public QWidget {
public:
    ActionChip(const QString& title, bool active, bool dark, QWidget* parent)
        : QWidget(parent), title_(title), active_(active), dark_(dark) {
        const double pad = title == QStringLiteral("•••") ? 9 : 11;
        const QFontMetricsF fm(OnboardingFont::choice());
        setFixedSize(int(std::ceil(fm.horizontalAdvance(title) + 2 * pad)), 38);
        setAccessibleName(title);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Water ws{dark_, true}, wp{dark_, false};
        const QRectF r(rect());
        const QPainterPath shape = ContinuousCorners::path(r, 11);
        p.fillPath(shape, withOpacity(ws.ink(), byAppearance(dark_, 0.05, 0.04)));
        if (active_) {
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, withOpacity(wp.sky(), byAppearance(dark_, 0.48, 0.14)));
            g.setColorAt(1, withOpacity(Water::meniscus(), byAppearance(dark_, 0.12, 0.24)));
            p.fillPath(shape, g);
        }
        const double width = active_ ? 1.0 : 0.8;
        QPen pen(active_ ? withOpacity(Water::meniscus(), byAppearance(dark_, 0.34, 0.5))
                         : withOpacity(ws.ink(), byAppearance(dark_, 0.10, 0.12)),
                 width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.drawPath(ContinuousCorners::path(ContinuousCorners::strokeRect(r, width), 11));
        p.setFont(OnboardingFont::choice());
        p.setPen(active_ ? ws.ink() : ws.capStrong());
        p.drawText(r, Qt::AlignCenter, title_);
    }

private:
    QString title_;
    bool active_, dark_;
};

// The chips' row draws the lit chip's teal shadow under it, outside the chip's own bounds.
class ChipRow : public QWidget {
public:
    ChipRow(bool dark, QWidget* parent) : QWidget(parent), dark_(dark) {}
    QWidget* lit = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!lit) return;
        QPainter p(this);
        const QRectF r = QRectF(lit->geometry());
        const double radius = 9, margin = 3 * radius + 2;
        const QColor colour = withOpacity(Water{dark_, false}.teal(), byAppearance(dark_, 0.28, 0.11));
        const QImage layer = Blur::cached(
            QStringLiteral("chip-shadow|") + colour.name(QColor::HexArgb),
            (r.size() + QSizeF(2 * margin, 2 * margin)).toSize(), p.device()->devicePixelRatioF(), radius,
            [&](QPainter& q) {
                q.fillPath(ContinuousCorners::path(QRectF(QPointF(margin, margin), r.size()), 11), colour);
            });
        Blur::draw(p, r.topLeft() - QPointF(margin, margin) + QPointF(0, 4), layer);
    }

private:
    bool dark_;
};

// A rounded plate behind its children.
class Plate : public QWidget {
public:
    Plate(double radius, QColor fill, QWidget* parent) : QWidget(parent), radius_(radius), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ContinuousCorners::path(QRectF(rect()), radius_), fill_);
    }

private:
    double radius_;
    QColor fill_;
};

// The symbol box of a ready tile: a dark key cap, or the light selection sample for "Aa".
class TileSymbol : public QWidget {
public:
    static constexpr double WIDTH = 46, HEIGHT = 40;
    TileSymbol(const QString& symbol, bool dark, QWidget* parent)
        : QWidget(parent), symbol_(symbol), selection_(symbol == QStringLiteral("Aa")), dark_(dark) {
        setFixedSize(int(WIDTH), int(HEIGHT));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF r(rect());
        const QColor teal = Water{dark_, false}.teal();
        const QColor fill = selection_ ? withOpacity(Water::meniscus(), 0.08) : srgb(0.05, 0.07, 0.075);
        const QColor line = selection_ ? withOpacity(teal, 0.24) : QColor::fromRgbF(1, 1, 1, 0.1f);
        ContinuousCorners::paint(p, r, 11, fill, line, 0.8);
        QFont font = selection_ ? OnboardingFont::control() : F::system(19, QFont::Light);
        // PC keys carry words: a long one is set smaller to stay on its cap.
        const double room = WIDTH - 8;
        const double width = QFontMetricsF(font).horizontalAdvance(symbol_);
        if (width > room) font.setPointSizeF(font.pointSizeF() * room / width);
        p.setFont(font);
        p.setPen(selection_ ? teal : QColor::fromRgbF(1, 1, 1, 0.95f));
        p.drawText(r, Qt::AlignCenter, symbol_);
    }

private:
    QString symbol_;
    bool selection_, dark_;
};

// One of the three gesture tiles.
class ReadyTile : public QWidget {
public:
    ReadyTile(const QString& symbol, const QString& title, const QString& detail, bool dark, QWidget* parent)
        : QWidget(parent), dark_(dark) {
        const Water w{dark, true};
        setMinimumHeight(72);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        symbol_ = new TileSymbol(symbol, dark, this);
        row->addWidget(symbol_, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(onboardingLabel(title, OnboardingFont::bodyStrong(), w.ink(), this, false));
        texts->addWidget(onboardingLabel(detail, OnboardingFont::caption(), w.cap(), this, false));
        row->addLayout(texts);
        row->addStretch(1);
        row->addSpacing(4);
    }
    TileSymbol* symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ContinuousCorners::paint(p, QRectF(rect()), 18, withOpacity(onboardingCardFill(dark_), 0.84),
                                 Water{dark_, false}.edge(), 0.8);
    }

private:
    bool dark_;
    TileSymbol* symbol_;
};

}  // namespace

// --- Texts --------------------------------------------------------------------------------------

QString OnboardingReady::keyGlyph(std::optional<qint64> code) {
    return hotkeySign(code.value_or(COMMAND_HOTKEY_OFF)).sign;
}

QString OnboardingReady::polishDetail(std::optional<qint64> polishKey) {
    if (polishKey == DEFAULT_POLISH_HOTKEY_CODE) return t("onboard.ready.polish.detail", "Правый Shift");
    return onboardingHotkeyTitle(polishKey.value_or(POLISH_HOTKEY_OFF));
}

QString OnboardingReady::layoutDetail(bool available) {
    return available ? t("onboard.ready.layout.detail", "ghbdtn → привет")
                     : t("onboard.ready.layout.unavailable", "Недоступно для выбранного языка");
}

QString OnboardingReady::modelLine(const ModelLineInput& in) {
    using P = VoiceModelPreparationPhase;
    switch (in.phase) {
    case P::ready: return t("onboard.ready.model.ready", "Голосовой ввод готов.");
    case P::verifying: return t("onboard.ready.model.verifying", "Голосовая модель скачана и проверяется.");
    case P::failed:
        // A failure is never told as a download still going on.
        if (in.attempt > 1)
            return L(QStringLiteral("onboard.ready.model.failedAgain"),
                     QStringLiteral("Попытка %1$@ не удалась: %2$@. Модель можно скачать и позже — в настройках, "
                                    "на странице «Диктовка»."),
                     {QString::number(in.attempt), in.failure});
        return L(QStringLiteral("onboard.ready.model.failed"),
                 QStringLiteral("Голосовая модель не скачалась: %1$@. Её можно скачать и позже — в настройках, на "
                                "странице «Диктовка»."),
                 {in.failure});
    case P::downloading:
        if (in.progress > 0)
            return L(QStringLiteral("onboard.ready.model.progress"),
                     QStringLiteral("Голосовая модель скачивается в фоне: %1$@ %."),
                     {QString::number(int(std::floor(std::min(in.progress, 1.0) * 100)))});
        break;
    case P::idle: break;
    }
    return t("onboard.ready.model.loading", "Голосовая модель продолжает скачиваться в фоне.");
}

// --- Selection page -----------------------------------------------------------------------------

OnboardingSelectionPage::OnboardingSelectionPage(bool dark, bool motionEnabled, QWidget* parent)
    : OnboardingPage(parent) {
    const Water w{dark, true};
    const Water plain{dark, false};
    QHBoxLayout* row = OnboardingPageLayout::sideBySide(this);
    QWidget* holder = row->parentWidget();

    auto* words = new QWidget(holder);
    QVBoxLayout* c = OnboardingPageLayout::column(words, 20);
    title_ = onboardingLabel(t("onboard.selection.title", "Выделите текст.\nДействия рядом."), OnboardingFont::hero(),
                             w.ink(), words);
    c->addWidget(title_);
    c->addWidget(onboardingLabel(
        t("onboard.selection.lead", "Сделать естественнее, сократить или перевести — прямо рядом с выделением."),
        OnboardingFont::lead(), withOpacity(w.ink(), 0.88), words));
    c->addWidget(new OnboardingPrivacy(
        t("onboard.selection.privacy", "Для AI-действий выделенный текст передаётся выбранному сервису."), false, w,
        words));
    row->addWidget(words, 0, Qt::AlignVCenter);

    auto* content = new QWidget;
    QVBoxLayout* k = OnboardingPageLayout::column(content, 15);
    auto* heading = new QHBoxLayout;
    heading->addWidget(
        onboardingLabel(t("onboard.demo.notes", "Заметки"), OnboardingFont::bodyStrong(), w.ink(), content, false), 0,
        Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(onboardingLabel(t("onboard.selection.draft", "Черновик"), OnboardingFont::caption(), w.cap(),
                                       content, false),
                       0, Qt::AlignVCenter);
    k->addLayout(heading);
    k->addWidget(new OnboardingHairline(w, content));
    k->addWidget(onboardingLabel(t("onboard.selection.message", "Сообщение хозяину квартиры"),
                                 OnboardingFont::caption(), w.cap(), content, false));

    auto* draft = new Plate(12, withOpacity(plain.sky(), 0.08), content);
    auto* d = new QVBoxLayout(draft);
    d->setContentsMargins(13, 13, 13, 13);
    d->addWidget(onboardingLabel(t("onboard.selection.before", "Hello! Our flight was delayed, we will be at apartment "
                                                               "around midnight. Can we check in so late?"),
                                 OnboardingFont::body(), w.ink(), draft));
    k->addWidget(draft);

    const QString natural = t("onboard.selection.naturalEnglish", "Как носитель");
    chips_ = {natural, t("onboard.selection.shorter", "Сократить"), t("onboard.selection.translate", "Перевести"),
              QStringLiteral("•••")};
    auto* chipRow = new ChipRow(dark, content);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(7);
    for (int i = 0; i < chips_.size(); ++i) {
        auto* chip = new ActionChip(chips_[i], i == litChip(), dark, chipRow);
        if (i == litChip()) chipRow->lit = chip;
        chips->addWidget(chip, 0, Qt::AlignVCenter);
    }
    chips->addStretch(1);
    k->addWidget(chipRow);

    auto* result = new Plate(14, onboardingCardFill(dark), content);
    auto* r = new QVBoxLayout(result);
    r->setContentsMargins(13, 13, 13, 13);
    r->setSpacing(7);
    r->addWidget(onboardingLabel(natural, OnboardingFont::caption(), plain.teal(), result, false));
    r->addWidget(onboardingLabel(t("onboard.selection.after", "Hi! Our flight has been delayed, so we expect to arrive "
                                                              "around midnight. Would a late check-in be possible?"),
                                 OnboardingFont::body(), w.ink(), result));
    // Ctrl+Return is the result card's replace chord here.
    r->addWidget(onboardingLabel(t("onboard.selection.replace", "Заменить  Ctrl+↩"), OnboardingFont::control(),
                                 plain.teal(), result, false),
                 0, Qt::AlignRight);
    k->addWidget(result);
    row->addWidget(new OnboardingCard(w, -0.55, motionEnabled, content, holder), 0, Qt::AlignVCenter);
}

QString OnboardingSelectionPage::title() const { return title_->text(); }
QStringList OnboardingSelectionPage::chips() const { return chips_; }

// --- Permissions page ---------------------------------------------------------------------------

OnboardingPermissionsPage::OnboardingPermissionsPage(OnboardingPageReadings readings, const OnboardingActions& actions,
                                                     bool dark, QWidget* parent)
    : OnboardingPage(parent), readings_(std::move(readings)), actions_(actions), dark_(dark) {
    const Water w{dark, true};
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(50, 0, 50, 0);
    v->setSpacing(19);
    v->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));
    title_ = onboardingLabel(OnboardingPermissions::headline(0), OnboardingFont::heroCompact(), w.ink(), this, false);
    v->addWidget(title_, 0, Qt::AlignHCenter);
    v->addWidget(onboardingLabel(t("onboard.permissions.lead", "Ondrix попросит их по очереди."),
                                 OnboardingFont::lead(), w.cap(), this, false),
                 0, Qt::AlignHCenter);
    auto* cards = new QWidget(this);
    cards->setFixedWidth(720);
    cards_ = new QVBoxLayout(cards);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(12);
    v->addWidget(cards, 0, Qt::AlignHCenter);
    // On X11 any client may read the screen: no permission is asked for it, ever.
    v->addWidget(onboardingLabel(t("onboard.permissions.screenLater", "Разрешение на запись экрана не понадобится."),
                                 OnboardingFont::caption(), w.cap(), this, false),
                 0, Qt::AlignHCenter);
    v->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));
    refresh();
}

QString OnboardingPermissionsPage::title() const { return title_->text(); }

OnboardingPermissionsPage::Look OnboardingPermissionsPage::look() const {
    return {ask(readings_.micGranted), ask(readings_.micDenied), ask(readings_.axGranted),
            PermissionsStatus::canOpenPane(PermissionPane::microphone),
            PermissionsStatus::canOpenPane(PermissionPane::accessibility), AudioInput::shared().soundServerMissing()};
}

QString OnboardingPermissions::headline(int granted) {
    // The headline follows the cards: what is left, or that nothing is.
    if (granted >= 2) return t("onboard.permissions.title.done", "Оба разрешения есть.");
    if (granted == 1) return t("onboard.permissions.title.one", "Осталось одно разрешение.");
    return t("onboard.permissions.title", "Осталось два разрешения.");
}

void OnboardingPermissionsPage::refresh() {
    const Look l = look();
    if (shown_ == l) return;
    shown_ = l;
    title_->setText(OnboardingPermissions::headline(int(l.micGranted) + int(l.axGranted)));
    const Water w{dark_, true};
    // Where the program cannot open a settings panel, the card says what to do by hand.
    QString micWhy = t("onboard.mic.why", "Чтобы слышать вас во время голосового ввода");
    if (l.micDenied && !l.micPane) micWhy = PermissionsStatus::paneInstruction(PermissionPane::microphone);
    if (l.micDenied && l.noSoundServer)
        micWhy = t("onboard.mic.noSoundServer",
                   "Звуковой сервер (PulseAudio или PipeWire) не запущен — микрофон появится, как только он запустится");
    QString axWhy = t("onboard.ax.why", "Чтобы вставлять текст и показывать действия рядом с выделением");
    if (!l.axGranted && !l.axPane) axWhy = PermissionsStatus::paneInstruction(PermissionPane::accessibility);
    auto* mic = new PermissionCard(
        QStringLiteral("●"), t("onboard.mic.title", "Микрофон"), micWhy, l.micGranted,
        l.micDenied ? t("onboard.openSettings", "Открыть настройки…") : t("onboard.allow", "Разрешить"), w,
        actions_.requestMic);
    auto* ax = new PermissionCard(QStringLiteral("↗"), t("onboard.ax.title", "Универсальный доступ"), axWhy,
                                  l.axGranted, t("onboard.open", "Открыть"), w, actions_.requestAX);
    mic->setObjectName(QStringLiteral("micCard"));
    ax->setObjectName(QStringLiteral("axCard"));
    if (!mic_) {
        cards_->addWidget(mic);
        cards_->addWidget(ax);
        mic_ = mic, ax_ = ax;
        return;
    }
    QWidget* oldMic = mic_;
    QWidget* oldAx = ax_;
    swapIn(cards_, oldMic, mic);
    swapIn(cards_, oldAx, ax);
    mic_ = mic, ax_ = ax;
}

// --- Ready page ---------------------------------------------------------------------------------

OnboardingReadyPage::OnboardingReadyPage(OnboardingState& st, OnboardingPageReadings readings,
                                         const OnboardingActions& actions, bool dark, QWidget* parent)
    : OnboardingPage(parent), st_(st), readings_(std::move(readings)), actions_(actions), dark_(dark) {
    const Water w{dark, true};
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(68, 6, 68, 2);
    column_->setSpacing(14);
    column_->addStretch(1);
    title_ = onboardingLabel(t("onboard.ready.title", "Готово. Можно пользоваться."),
                             F::make(QString::fromLatin1(F::displayFamily), 40, QFont::Medium), w.ink(), this, false);
    column_->addWidget(title_);
    column_->addWidget(onboardingLabel(t("onboard.ready.lead", "Три действия, которые пригодятся сразу."),
                                       OnboardingFont::lead(), w.cap(), this, false));
    tiles_ = new QWidget(this);
    column_->addWidget(tiles_);
    column_->addWidget(onboardingLabel(t("onboard.ready.also", "Также"), OnboardingFont::control(), w.capStrong(), this,
                                       false));
    optionRows_ = new QWidget(this);
    column_->addWidget(optionRows_);
    model_ = onboardingLabel(QString(), OnboardingFont::caption(), w.cap(), this, false);
    model_->setWordWrap(true);
    column_->addWidget(model_);
    later_ = onboardingTextLink(t("onboard.ready.later", "Закончить без модели"), OnboardingFont::caption(),
                                Water{dark, false}.teal(), this);
    later_->setAccessibleName(later_->text());
    connect(later_, &QAbstractButton::clicked, this, [this] {
        if (actions_.later) actions_.later();
    });
    column_->addWidget(later_, 0, Qt::AlignLeft);
    column_->addStretch(1);
    refresh();
}

QString OnboardingReadyPage::title() const { return title_->text(); }

OnboardingReadyPage::Look OnboardingReadyPage::look() const {
    return {st_.dictationKey(), st_.commandKey(),  st_.polishKey(),   st_.layoutOn(),
            st_.polishOn(),     st_.meetingsOn(), st_.clipboardOn(), ask(readings_.typingFixAvailable),
            st_.polishMissing()};
}

void OnboardingReadyPage::refresh() {
    OnboardingReady::ModelLineInput in{readings_.modelPhase ? readings_.modelPhase() : VoiceModelPreparationPhase::idle};
    if (readings_.modelDetail) in = readings_.modelDetail();
    const bool ready = in.phase == VoiceModelPreparationPhase::ready;
    const bool failed = in.phase == VoiceModelPreparationPhase::failed;
    model_->setText(OnboardingReady::modelLine(in));
    // Without the model voice input cannot work: the heading claims no more than holds.
    title_->setText(failed ? t("onboard.ready.titleNoVoice", "Почти готово.")
                           : t("onboard.ready.title", "Готово. Можно пользоваться."));
    later_->setVisible(failed);
    QPalette pal = model_->palette();
    pal.setColor(QPalette::WindowText,
                 ready ? Water{dark_, false}.teal() : failed ? Water{dark_, true}.warn() : Water{dark_, true}.cap());
    model_->setPalette(pal);
    const Look l = look();
    if (shown_ != l) {
        shown_ = l;
        rebuild(l);
    }
}

void OnboardingReadyPage::rebuild(const Look& l) {
    const Water w{dark_, true};
    auto* tiles = new QWidget(this);
    symbols_.clear();
    keyNames_.clear();
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const auto tile = [&](std::optional<qint64> code, const QString& symbol, const char* titleKey, const char* title,
                          const char* detailKey, const char* detail) {
        auto* made = new ReadyTile(symbol, t(titleKey, title), t(detailKey, detail), dark_, tiles);
        symbols_ << symbol;
        // The cap shows the word on the key; its name says which of a pair it is.
        if (code || symbol != QStringLiteral("Aa")) {
            made->symbol()->setAccessibleName(onboardingHotkeyTitle(code));
            keyNames_ << made->symbol()->accessibleName();
        }
        row->addWidget(made, 1, Qt::AlignVCenter);
    };
    tile(l.dictation, OnboardingReady::keyGlyph(l.dictation), "onboard.ready.dictation", "Диктовка",
         "onboard.ready.dictation.detail", "Удерживайте клавишу");
    tile(l.command, OnboardingReady::keyGlyph(l.command), "onboard.ready.command", "Команда",
         "onboard.ready.command.detail", "Скажите, что сделать");
    tile(std::nullopt, QStringLiteral("Aa"), "onboard.ready.selection", "Выделение текста",
         "onboard.ready.selection.detail", "Действия появятся рядом");
    swapIn(column_, tiles_, tiles);

    auto* rows = new QWidget(this);
    auto* grid = new QVBoxLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(14);
    const QString how = t("onboard.how", "Как работает");
    options_[0] = new OnboardingOption(t("onboard.ready.layout", "Автоисправление языка"),
                                       OnboardingReady::layoutDetail(l.available), l.layout, w, actions_.toggleLayout,
                                       how, actions_.showLayout);
    options_[1] = new OnboardingOption(t("onboard.ready.polish", "Исправление ошибок"),
                                       l.polishMissing.isEmpty() ? OnboardingReady::polishDetail(l.polish) : l.polishMissing,
                                       l.polishOn, w, actions_.togglePolish, how, actions_.showPolish);
    // Without the local corrector the polish switch rests; its page still tells what it does.
    options_[1]->toggle()->setEnabled(l.polishMissing.isEmpty());
    options_[2] = new OnboardingOption(
        t("onboard.ready.meetings", "Встречи"),
        t("onboard.ready.meetings.detail",
          "Запись и расшифровка — на компьютере; краткие итоги — через выбранный AI-сервис"),
        l.meetings, w, actions_.toggleMeetings);
    options_[3] = new OnboardingOption(
        t("onboard.ready.clipboard", "История буфера обмена"),
        t("onboard.ready.clipboard.detail", "Недавний скопированный текст хранится только на компьютере"),
        l.clipboard, w, actions_.toggleClipboard);
    // Without a Russian source there is nothing to correct: the switch and its link rest.
    if (!l.available) {
        options_[0]->setEnabled(false);
        auto* faded = new QGraphicsOpacityEffect(options_[0]);
        faded->setOpacity(OnboardingReady::UNAVAILABLE_OPACITY);
        options_[0]->setGraphicsEffect(faded);
    }
    for (int first : {0, 2}) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(10);
        pair->addWidget(options_[first], 1, Qt::AlignTop);
        pair->addWidget(options_[first + 1], 1, Qt::AlignTop);
        grid->addLayout(pair);
    }
    for (OnboardingOption* o : options_) o->setParent(rows), o->show();
    swapIn(column_, optionRows_, rows);
}


}  // namespace murmelo
