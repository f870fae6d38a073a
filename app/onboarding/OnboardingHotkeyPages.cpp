#include "onboarding/OnboardingHotkeyPages.h"

#include "base/Localization.h"
#include "input/HotkeySign.h"
#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingFoundation.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "ui/ContinuousCorners.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QLinearGradient>
#include <QVBoxLayout>
#include <array>

namespace murmelo {

namespace {

constexpr double COLUMN = 410;

// The headline column: title, picker and lead at the leading edge of a 410-point column.
QWidget* headline(QLabel* title, OnboardingKeyMenu* picker, QLabel* lead, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setFixedWidth(int(COLUMN));
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(20);
    v->addWidget(title);
    // The picker's frame leaves room for its glow; the key itself sits at the column's edge.
    v->addSpacing(-int(OnboardingKeyMenu::MARGIN));
    v->addWidget(picker, 0, Qt::AlignLeft);
    v->addSpacing(-int(OnboardingKeyMenu::MARGIN));
    v->addWidget(lead);
    return column;
}

QVBoxLayout* cardColumn(QWidget* content, int spacing) {
    content->setFixedWidth(int(COLUMN));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

// A text on a rounded plate, padded 14 on every side.
class TextBox : public QLabel {
public:
    TextBox(const QColor& fill, const QColor& ink, QWidget* parent) : QLabel(parent), fill_(fill) {
        setFont(OnboardingFont::body());
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, ink);
        setPalette(pal);
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setContentsMargins(14, 14, 14, 14);
        setMinimumHeight(76);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ContinuousCorners::path(QRectF(rect()), 14), fill_);
        p.end();
        QLabel::paintEvent(e);
    }

private:
    QColor fill_;
};

// The listening bar under the dictated note: a dot, the label and the level bars on a plate.
class ListeningBar : public QWidget {
public:
    ListeningBar(const QColor& teal, bool motionEnabled, QWidget* parent) : QWidget(parent), teal_(teal) {
        setFixedHeight(42);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(12, 0, 12, 0);
        h->setSpacing(10);
        auto* dot = new QWidget(this);
        dot->setFixedSize(7, 7);
        dot->setObjectName(QStringLiteral("dot"));
        h->addWidget(dot);
        h->addWidget(onboardingLabel(L(QStringLiteral("onboard.demo.listening"), QStringLiteral("Слушаю вас")),
                          OnboardingFont::control(), teal, this, false));
        h->addStretch(1);
        h->addWidget(new OnboardingVoiceWave(teal, motionEnabled, {8, 17, 11, 21, 9}, this));
        dot_ = dot;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The plate is kept: the level bars on it sway ten times a second, and each of their
        // steps filled the whole rounded plate again.
        const qreal dpr = devicePixelRatioF();
        if (plate_.size() != size() * dpr || plate_.devicePixelRatio() != dpr || plateDot_ != dot_->geometry()) {
            plateDot_ = dot_->geometry();
            plate_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            plate_.setDevicePixelRatio(dpr);
            plate_.fill(Qt::transparent);
            QPainter q(&plate_);
            q.setRenderHint(QPainter::Antialiasing);
            q.fillPath(ContinuousCorners::path(QRectF(rect()), 13), withOpacity(teal_, 0.08));
            q.setPen(Qt::NoPen);
            q.setBrush(teal_);
            q.drawEllipse(QRectF(dot_->geometry()));
        }
        copyFrame(*this, plate_, event->region());
    }

private:
    QColor teal_;
    QWidget* dot_;
    QImage plate_;
    QRect plateDot_;
};

// The invocation chip's key tile: the command key's sign on the dark action surface.
class KeyTile : public QWidget {
public:
    explicit KeyTile(QWidget* parent) : QWidget(parent) { setFixedSize(43, 38); }
    void setSign(const QString& sign) {
        sign_ = sign;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        const QPainterPath rr = ContinuousCorners::path(r, 11);
        p.save();
        p.setClipPath(rr);
        OnboardingActionSurface::paint(p, r);
        p.restore();
        p.setPen(QPen(withOpacity(Water::meniscus(), 0.34), 0.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPath(ContinuousCorners::path(ContinuousCorners::strokeRect(r, 0.9), 11));
        // The words on PC keys are longer than a sign: a long one shrinks to the tile.
        QFont f = OnboardingFont::commandKey();
        const double room = r.width() - 8, advance = QFontMetricsF(f).horizontalAdvance(sign_);
        if (advance > room) f.setPointSizeF(f.pointSizeF() * room / advance);
        p.setFont(f);
        p.setPen(Water::meniscus());
        p.drawText(r, Qt::AlignCenter, sign_);
    }

private:
    QString sign_;
};

class Chip : public QWidget {
public:
    Chip(bool dark, QWidget* parent) : QWidget(parent), dark_(dark) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(ContinuousCorners::path(r, 14), withOpacity(Water::meniscus(), byAppearance(dark_, 0.075, 0.18)));
        p.setPen(QPen(withOpacity(Water::meniscus(), byAppearance(dark_, 0.22, 0.42)), 0.8));
        p.drawPath(ContinuousCorners::path(ContinuousCorners::strokeRect(r, 0.8), 14));
    }

private:
    bool dark_;
};

// One example button: lit with a dot while its example is shown.
class ExampleButton : public QAbstractButton {
public:
    ExampleButton(const QString& title, bool dark, QWidget* parent) : QAbstractButton(parent), dark_(dark) {
        setText(title);
        setAccessibleName(title);
        setCheckable(false);
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    void setActive(bool on) {
        active_ = on;
        update();
    }
    bool active() const { return active_; }
    QSize sizeHint() const override {
        return QSize(int(QFontMetricsF(OnboardingFont::choice()).horizontalAdvance(text())) + 40, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Water w{dark_, true}, plain{dark_, false};
        const QRectF r(rect());
        const QPainterPath rr = ContinuousCorners::path(r, 13);
        p.fillPath(rr, withOpacity(w.ink(), byAppearance(dark_, 0.055, 0.045)));
        if (active_) {
            QLinearGradient lit(r.topLeft(), r.bottomRight());
            lit.setColorAt(0, withOpacity(plain.sky(), byAppearance(dark_, 0.5, 0.15)));
            lit.setColorAt(1, withOpacity(Water::meniscus(), byAppearance(dark_, 0.13, 0.26)));
            p.fillPath(rr, lit);
        }
        const double lw = active_ ? 1.0 : 0.8;
        p.setPen(QPen(active_ ? withOpacity(Water::meniscus(), byAppearance(dark_, 0.34, 0.52))
                              : withOpacity(w.ink(), byAppearance(dark_, 0.1, 0.12)),
                      lw, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPath(ContinuousCorners::path(ContinuousCorners::strokeRect(r, lw), 13));
        const QFontMetricsF fm(OnboardingFont::choice());
        const double titleW = fm.horizontalAdvance(text());
        const double rowW = titleW + (active_ ? 6 + 7 : 0);
        double x = r.center().x() - rowW / 2;
        if (active_) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark_ ? Water::meniscus() : plain.sky());
            p.drawEllipse(QRectF(x, r.center().y() - 3, 6, 6));
            x += 13;
        }
        p.setFont(OnboardingFont::choice());
        p.setPen(active_ ? w.ink() : w.capStrong());
        p.drawText(QRectF(x, r.top(), titleW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool dark_;
    bool active_ = false;
};

// Centres the trail on `stack`, moved by `shift`.
void placeTrail(QWidget* trail, const QWidget* stack, QSizeF size, QPointF shift) {
    const QPointF c = QRectF(stack->geometry()).center() + shift;
    trail->setGeometry(QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()).toRect());
    trail->lower();
}

}  // namespace

// --- Texts ------------------------------------------------------------------------------------

QString OnboardingVoice::title(VoiceModelPreparationPhase phase) {
    switch (phase) {
    case VoiceModelPreparationPhase::ready:
        return L(QStringLiteral("onboard.voice.title"), QStringLiteral("Держите кнопку\nи говорите."));
    case VoiceModelPreparationPhase::failed:
        return L(QStringLiteral("onboard.voice.failedTitle"), QStringLiteral("Голосовой ввод\nещё не готов."));
    default:
        return L(QStringLiteral("onboard.voice.preparingTitle"), QStringLiteral("Пока всё готовится,\nвыберите кнопку."));
    }
}

QList<HotkeyDef> OnboardingCommand::commandOptions(qint64 dictationKey) {
    QList<HotkeyDef> out;
    for (const HotkeyDef& def : pickableHotkeys())
        if (def.code != dictationKey) out.append(def);
    return out;
}

std::optional<qint64> OnboardingCommand::freeKey(qint64 dictationKey) {
    const QList<HotkeyDef> options = commandOptions(dictationKey);
    for (const HotkeyDef& def : options)
        if (def.code == RECOMMENDED) return def.code;
    if (options.isEmpty()) return std::nullopt;
    return options.first().code;
}

QString OnboardingCommand::missingKeyText(qint64 dictationKey) {
    return L(QStringLiteral("onboard.command.noKey"),
             QStringLiteral("У команд нет своей клавиши: «%1$@» уже занята диктовкой. Выберите другую — тогда "
                            "можно идти дальше."),
             {onboardingHotkeyTitle(dictationKey)});
}

QString OnboardingCommand::keySign(std::optional<qint64> commandKey) {
    return hotkeySign(commandKey.value_or(COMMAND_HOTKEY_OFF)).sign;
}

OnboardingCommand::Example OnboardingCommand::example(OnboardingCommandDemo demo) {
    const auto t = [](const char* key, const char* ru) { return L(QString::fromLatin1(key), QString::fromUtf8(ru)); };
    switch (demo) {
    case OnboardingCommandDemo::explain:
        return {t("onboard.command.explain", "Объяснить"),
                t("onboard.command.explain.source",
                  "Страховое возмещение выплачивается за вычетом безусловной франшизы 30 000 ₽. Если размер ущерба не "
                  "превышает сумму франшизы, выплата не производится."),
                t("onboard.command.explain.prompt", "«Объясни простыми словами»"),
                t("onboard.command.explain.result",
                  "Первые 30 000 ₽ ущерба вы оплачиваете сами. Например, при ущербе 100 000 ₽ страховая выплатит "
                  "70 000 ₽, а при ущербе до 30 000 ₽ — ничего.")};
    case OnboardingCommandDemo::recipe:
        return {t("onboard.command.recipe", "Рецепт"),
                t("onboard.command.recipe.source",
                  "Банановые панкейки · 4 порции\n2 банана · 2 яйца · 160 мл молока · 120 г муки"),
                t("onboard.command.recipe.prompt", "«Пересчитай ингредиенты на двоих»"),
                t("onboard.command.recipe.result", "На двоих: 1 банан, 1 яйцо, 80 мл молока и 60 г муки.")};
    case OnboardingCommandDemo::reply:
    default:
        return {t("onboard.command.reply", "Ответить"),
                t("onboard.command.reply.source",
                  "Эмма: Созвонимся в четверг в 15:30? Перед встречей пришли, пожалуйста, презентацию и смету."),
                t("onboard.command.reply.prompt", "«Подтверди встречу и скажи, что пришлю материалы сегодня»"),
                t("onboard.command.reply.result",
                  "Эмма, добрый день! Да, четверг в 15:30 подходит. Презентацию и смету пришлю сегодня.")};
    }
}

bool OnboardingCommand::showsReview(OnboardingCommandDemo demo) { return demo == OnboardingCommandDemo::reply; }

QString OnboardingCommand::review() {
    return L(QStringLiteral("onboard.command.review"), QStringLiteral("Вы проверяете и отправляете сами."));
}

// --- Voice page -------------------------------------------------------------------------------

OnboardingVoicePage::OnboardingVoicePage(OnboardingState& st, std::function<VoiceModelPreparationPhase()> phase,
                                         const OnboardingActions& actions, bool dark, bool motionEnabled,
                                         QWidget* parent)
    : OnboardingPage(parent), st_(st), phase_(std::move(phase)) {
    const Water w{dark, true};
    const QColor teal = Water{dark, false}.teal();
    trail_ = new OnboardingFlowTrail(teal, true, motionEnabled, this);

    stack_ = new QWidget(this);
    auto* v = new QVBoxLayout(stack_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(7);
    auto* row = new QHBoxLayout;
    row->setSpacing(34);
    v->addLayout(row);

    // A title longer than the column wraps rather than being cut.
    title_ = onboardingLabel(QString(), OnboardingFont::hero(), w.ink(), stack_);
    const std::function<void(qint64)> pick = actions.pickDictationKey;
    picker_ = new OnboardingKeyMenu(st.dictationKey(), pickableHotkeys(),
                                    DEFAULT_DICTATION_HOTKEY_CODE, false, w, teal, -2.4, motionEnabled,
                                    [pick](std::optional<qint64> code) {
                                        if (code && pick) pick(*code);
                                    },
                                    stack_);
    picker_->setObjectName(QStringLiteral("dictationKeyPicker"));
    QLabel* lead = onboardingLabel(L(QStringLiteral("onboard.voice.lead"),
                          QStringLiteral("Текст появится там, где стоит курсор — в письме, заметках или чате.")),
                        OnboardingFont::lead(), withOpacity(w.ink(), 0.88), stack_);
    row->addWidget(headline(title_, picker_, lead, stack_), 0, Qt::AlignVCenter);

    auto* content = new QWidget;
    QVBoxLayout* c = cardColumn(content, 17);
    auto* heading = new QHBoxLayout;
    heading->addWidget(onboardingLabel(L(QStringLiteral("onboard.demo.notes"), QStringLiteral("Заметки")),
                            OnboardingFont::bodyStrong(), w.ink(), content, false));
    heading->addStretch(1);
    heading->addWidget(onboardingLabel(L(QStringLiteral("onboard.demo.newNote"), QStringLiteral("Новая заметка")),
                            OnboardingFont::caption(), w.cap(), content, false));
    c->addLayout(heading);
    c->addWidget(new OnboardingHairline(w, content));
    c->addWidget(onboardingLabel(L(QStringLiteral("onboard.demo.tomorrow"), QStringLiteral("План на завтра")),
                      OnboardingFont::caption(), w.cap(), content, false));
    QFont dictated = F::system(18, QFont::Normal);
    QLabel* note = onboardingLabel(L(QStringLiteral("onboard.demo.voiceText"),
                          QStringLiteral("Подготовить презентацию, отправить смету и позвонить Сэму после обеда.")),
                        dictated, w.ink(), content);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setMinimumHeight(94);
    c->addWidget(note);
    c->addWidget(new ListeningBar(teal, motionEnabled, content));
    row->addWidget(new OnboardingCard(w, -0.8, motionEnabled, content, stack_), 0, Qt::AlignVCenter);

    QLabel* privacy = onboardingLabel(L(QStringLiteral("onboard.voice.privacy"),
                             QStringLiteral("Речь распознаётся на компьютере — без отправки записи.")),
                           OnboardingFont::privacy(), w.cap(), stack_);
    privacy->setAlignment(Qt::AlignHCenter);
    v->addWidget(privacy);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(50, 0, 50, 8);
    outer->addWidget(stack_, 0, Qt::AlignCenter);
    refresh();
}

QString OnboardingVoicePage::title() const { return title_->text(); }

void OnboardingVoicePage::refresh() {
    const VoiceModelPreparationPhase phase = phase_ ? phase_() : VoiceModelPreparationPhase::idle;
    title_->setText(OnboardingVoice::title(phase));
    picker_->setSelected(st_.dictationKey());
}

void OnboardingVoicePage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layout()->activate();
    placeTrail(trail_, stack_, QSizeF(300, 140), QPointF(-128, -25));
}

// --- Command page -----------------------------------------------------------------------------

OnboardingCommandPage::OnboardingCommandPage(OnboardingState& st, const OnboardingActions& actions, bool dark,
                                             bool motionEnabled, QWidget* parent)
    : OnboardingPage(parent), st_(st) {
    const Water w{dark, true};
    const Water plain{dark, false};
    const QColor teal = plain.teal();
    trail_ = new OnboardingFlowTrail(teal, false, motionEnabled, this);

    row_ = new QWidget(this);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(34);

    QLabel* title =
        onboardingLabel(L(QStringLiteral("onboard.command.title"), QStringLiteral("Скажите,\nи Ondrix поможет.")),
                        OnboardingFont::hero(), w.ink(), row_);
    const std::function<void(qint64)> pick = actions.pickCommandKey;
    picker_ = new OnboardingKeyMenu(st.commandKey(), OnboardingCommand::commandOptions(st.dictationKey()),
                                    OnboardingCommand::RECOMMENDED, false, w, teal, 2.2, motionEnabled,
                                    [pick](std::optional<qint64> code) {
                                        if (code && pick) pick(*code);
                                    },
                                    row_);
    picker_->setObjectName(QStringLiteral("commandKeyPicker"));
    QLabel* lead = onboardingLabel(L(QStringLiteral("onboard.command.lead"),
                          QStringLiteral("Напишет ответ на письмо, объяснит страницу или видео, поможет с текстом.")),
                        OnboardingFont::lead(), withOpacity(w.ink(), 0.88), row_);
    QWidget* column = headline(title, picker_, lead, row_);
    // Without a command key the page says why "Дальше" rests and offers a free key at once.
    clash_ = onboardingLabel(QString(), OnboardingFont::caption(), w.warn(), column);
    clash_->setWordWrap(true);
    column->layout()->addWidget(clash_);
    fix_ = onboardingTextLink(QString(), OnboardingFont::caption(), teal, column);
    connect(fix_, &QAbstractButton::clicked, this, [this, pick] {
        if (const auto free = OnboardingCommand::freeKey(st_.dictationKey()); free && pick) pick(*free);
    });
    column->layout()->addWidget(fix_);
    // This text names services no route of the program uses; it stays as given until the
    // product owner decides (README).
    column->layout()->addWidget(new OnboardingPrivacy(
        L(QStringLiteral("onboard.command.privacy"),
          QStringLiteral("Ondrix передаст содержимое окна в выбранный сервис — Google или ChatGPT — напрямую либо "
                         "через защищённый сервер Ondrix.")),
        false, w, column));
    row->addWidget(column, 0, Qt::AlignVCenter);

    auto* content = new QWidget;
    QVBoxLayout* c = cardColumn(content, 13);
    auto* examples = new QHBoxLayout;
    examples->setSpacing(8);
    for (OnboardingCommandDemo demo :
         {OnboardingCommandDemo::reply, OnboardingCommandDemo::explain, OnboardingCommandDemo::recipe}) {
        auto* b = new ExampleButton(OnboardingCommand::example(demo).button, dark, content);
        connect(b, &QAbstractButton::clicked, this, [this, demo] { st_.setCommandDemo(demo); });
        examples->addWidget(b);
        buttons_.append(b);
    }
    c->addLayout(examples);
    const QColor boxFill =
        dark ? withOpacity(Water{true, false}.body().value(1), 0.86) : QColor::fromRgbF(1, 1, 1, 0.82f);
    source_ = new TextBox(boxFill, w.ink(), content);
    c->addWidget(source_);

    chip_ = new Chip(dark, content);
    chip_->setMinimumHeight(56);
    auto* chipRow = new QHBoxLayout(chip_);
    chipRow->setContentsMargins(12, 9, 12, 9);
    chipRow->setSpacing(12);
    tile_ = new KeyTile(chip_);
    chipRow->addWidget(tile_);
    prompt_ = onboardingLabel(QString(), OnboardingFont::invocation(), w.ink(), chip_);
    chipRow->addWidget(prompt_, 1);
    c->addWidget(chip_);

    result_ = new TextBox(withOpacity(teal, 0.08), w.ink(), content);
    c->addWidget(result_);
    review_ = onboardingLabel(OnboardingCommand::review(), OnboardingFont::caption(), w.cap(), content);
    c->addWidget(review_);
    row->addWidget(new OnboardingCard(w, 0.7, motionEnabled, content, row_), 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(50, 0, 50, 8);
    outer->addWidget(row_, 0, Qt::AlignCenter);
    refresh();
}

QString OnboardingCommandPage::source() const { return source_->text(); }
QString OnboardingCommandPage::prompt() const { return prompt_->text(); }
QString OnboardingCommandPage::result() const { return result_->text(); }
QString OnboardingCommandPage::keySign() const { return OnboardingCommand::keySign(st_.commandKey()); }
bool OnboardingCommandPage::reviewShown() const { return !review_->isHidden(); }

void OnboardingCommandPage::refresh() {
    const OnboardingCommandDemo demo = st_.commandDemo();
    const OnboardingCommand::Example ex = OnboardingCommand::example(demo);
    source_->setText(ex.source);
    prompt_->setText(ex.prompt);
    result_->setText(ex.result);
    review_->setVisible(OnboardingCommand::showsReview(demo));
    const std::array<OnboardingCommandDemo, 3> order{OnboardingCommandDemo::reply, OnboardingCommandDemo::explain,
                                                     OnboardingCommandDemo::recipe};
    for (int i = 0; i < buttons_.size(); ++i) static_cast<ExampleButton*>(buttons_[i])->setActive(order[size_t(i)] == demo);
    static_cast<KeyTile*>(tile_)->setSign(keySign());
    chip_->setAccessibleName(keySign() + QLatin1Char(' ') + ex.prompt);
    picker_->setOptions(OnboardingCommand::commandOptions(st_.dictationKey()));
    picker_->setSelected(st_.commandKey());
    const bool missing = !st_.commandKey();
    const auto free = OnboardingCommand::freeKey(st_.dictationKey());
    clash_->setVisible(missing);
    fix_->setVisible(missing && free);
    // Named also while hidden: a screen reader's review of the window lists hidden buttons too.
    if (free) {
        fix_->setText(L(QStringLiteral("onboard.command.takeKey"), QStringLiteral("Взять %1$@"),
                        {onboardingHotkeyTitle(*free)}));
        fix_->setAccessibleName(fix_->text());
        fix_->adjustSize();
    }
    if (missing) clash_->setText(OnboardingCommand::missingKeyText(st_.dictationKey()));
}

void OnboardingCommandPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layout()->activate();
    placeTrail(trail_, row_, QSizeF(305, 145), QPointF(-124, 13));
}

}  // namespace murmelo
