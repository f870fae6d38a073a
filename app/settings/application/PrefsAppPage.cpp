#include "settings/application/PrefsAppPage.h"

#include "base/AppLanguage.h"
#include "base/Localization.h"
#include "keepawake/StayAwake.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/controls/PrefsSettingsRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {

const int kPageSpacing = int(PrefsTabs::bodySpacing(PrefsTab::app));

// A hint inside a card, with the card's side padding.
QWidget* paddedHint(PrefsHint* hint, int bottom, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(15, 0, 15, bottom);
    l->addWidget(hint);
    return box;
}

PrefsSwitch* titledSwitch(const QString& title, bool on, const Water& w, std::function<void()> action) {
    auto* s = new PrefsSwitch(on, w, std::move(action));
    s->setAccessibleName(title);
    return s;
}

}  // namespace

// ---- keep-awake card

QString PrefsStayAwakeCard::holdTitle(int hours) {
    switch (hours) {
    case 0: return L(QStringLiteral("stayAwake.hold.forever"), QStringLiteral("пока не выключу"));
    case 1: return L(QStringLiteral("stayAwake.hold.1h"), QStringLiteral("1 час"));
    case 4: return L(QStringLiteral("stayAwake.hold.4h"), QStringLiteral("4 часа"));
    default: return L(QStringLiteral("stayAwake.hold.8h"), QStringLiteral("8 часов"));
    }
}

PrefsStayAwakeCard::PrefsStayAwakeCard(PrefsState& st, PrefsAppActions& ctl, bool& showLimits, const Water& w, QWidget* parent)
    : QWidget(parent), st_(st), ctl_(ctl), showLimits_(showLimits), w_(w) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QString title = L(QStringLiteral("prefs.stayAwake.enable"), QStringLiteral("Не давать компьютеру уснуть"));
    switch_ = titledSwitch(title, st.stayAwakeOn(), w, [this] { ctl_.toggleStayAwake(); });
    auto* row = new PrefsSettingsRow(
        title,
        L(QStringLiteral("prefs.stayAwake.hint"),
          QStringLiteral("При поднятой крышке держит компьютер и экран. После закрытия контрольный звук подтверждает "
                         "работу; системе нужны питание и внешний дисплей.")),
        w, switch_, this);
    row->setMinimumHeight(int(std::ceil(switchRowMinHeight)));
    column->addWidget(row);
    status_ = new PrefsHint(QString(), w);
    statusBox_ = paddedHint(status_, 10, this);
    column->addWidget(statusBox_);
    column->addWidget(prefsSeparator(w, this));
    header_ = new PrefsDisclosureHeader(
        L(QStringLiteral("prefs.stayAwake.limits"), QStringLiteral("Ограничения по времени и заряду")), w, showLimits_, this);
    connect(header_, &QAbstractButton::clicked, this, [this] {
        showLimits_ = !showLimits_;
        rebuildLimits();
        sync();
    });
    column->addWidget(header_);
    limitsSlot_ = new QVBoxLayout;
    limitsSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(limitsSlot_);

    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField field) {
        switch (field) {
        case PrefsModelField::stayAwakeOn:
        case PrefsModelField::stayAwakeStatus: sync(); break;
        case PrefsModelField::stayAwakeUsable:
        case PrefsModelField::stayAwakeHours:
        case PrefsModelField::stayAwakeFloor:
        case PrefsModelField::stayAwakeOrphan:
            rebuildLimits();
            sync();
            break;
        default: break;
        }
    });
    rebuildLimits();
    sync();
}

bool PrefsStayAwakeCard::statusShown() const {
    return !st_.stayAwakeStatus().isEmpty() && (showLimits_ || st_.stayAwakeOrphan() || !st_.stayAwakeUsable());
}

QString PrefsStayAwakeCard::limitsChevron() const { return static_cast<PrefsDisclosureHeader*>(header_)->chevron(); }

bool PrefsStayAwakeCard::limitsShown() const { return limits_ != nullptr; }

void PrefsStayAwakeCard::sync() {
    switch_->setOn(st_.stayAwakeOn());
    switch_->setEnabled(st_.stayAwakeUsable());
    status_->setText(st_.stayAwakeStatus());
    statusBox_->setVisible(statusShown());
    header_->update();
}

// The section is made anew whenever it opens or what it shows moves; closed, it is gone.
void PrefsStayAwakeCard::rebuildLimits() {
    if (limits_) {
        limitsSlot_->removeWidget(limits_);
        limits_->hide();
        limits_->setParent(nullptr);
        limits_->deleteLater();
        limits_ = nullptr;
        hold_ = floor_ = nullptr;
        pills_.clear();
    }
    if (!showLimits_) return;
    limits_ = new QWidget(this);
    auto* column = new QVBoxLayout(limits_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* pickersBox = new QWidget(limits_);
    auto* pickers = new QVBoxLayout(pickersBox);
    pickers->setContentsMargins(15, 0, 15, 10);
    pickers->setSpacing(9);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(10);
    QList<PrefsOption<qint64>> hours;
    for (int h : StayAwake::hoursChoices) hours << PrefsOption<qint64>{holdTitle(h), h};
    QList<PrefsOption<qint64>> floors;
    for (int f : StayAwake::floorChoices) floors << PrefsOption<qint64>{QString::number(f) + QStringLiteral("%"), f};
    const bool usable = st_.stayAwakeUsable();
    hold_ = new PrefsPicker(L(QStringLiteral("prefs.stayAwake.hold"), QStringLiteral("Держать")), hours, st_.stayAwakeHours(),
                            usable, false, w_, std::function<void(qint64)>([this](qint64 h) { ctl_.pickStayAwakeHold(int(h)); }),
                            pickersBox);
    floor_ = new PrefsPicker(L(QStringLiteral("prefs.stayAwake.floor"), QStringLiteral("Выключить при заряде")), floors,
                             st_.stayAwakeFloor(), usable, false, w_,
                             std::function<void(qint64)>([this](qint64 n) { ctl_.pickStayAwakeFloor(int(n)); }), pickersBox);
    pair->addWidget(hold_);
    pair->addWidget(floor_);
    pair->addStretch(1);
    pickers->addLayout(pair);
    pickers->addWidget(new PrefsHint(
        L(QStringLiteral("prefs.stayAwake.password"),
          QStringLiteral("Пароль не нужен. Режим снимается по сроку, при выбранном заряде от батареи или вместе с Ondrix.")),
        w_, pickersBox));
    column->addWidget(pickersBox);

    auto* pillBox = new QWidget(limits_);
    auto* pills = new QHBoxLayout(pillBox);
    pills->setContentsMargins(15, 0, 15, 12);
    pills->setSpacing(8);
    pills_ << new PrefsPill(L(QStringLiteral("prefs.stayAwake.check"), QStringLiteral("Проверить сейчас")),
                            QStringLiteral("arrow.clockwise"), false, true, w_, [this] { ctl_.stayAwakeRefreshTapped(); }, pillBox);
    if (st_.stayAwakeOrphan()) {
        pills_ << new PrefsPill(L(QStringLiteral("prefs.stayAwake.keep"), QStringLiteral("Держать дальше")), QStringLiteral("lock"),
                                false, true, w_, [this] { ctl_.stayAwakeKeep(); }, pillBox);
        pills_ << new PrefsPill(L(QStringLiteral("prefs.stayAwake.fix"), QStringLiteral("Снять запрет")),
                                QStringLiteral("lock.open"), false, true, w_, [this] { ctl_.stayAwakeFix(); }, pillBox);
    }
    for (PrefsPill* pill : pills_) pills->addWidget(pill);
    pills->addStretch(1);
    column->addWidget(pillBox);
    limitsSlot_->addWidget(limits_);
}

// ---- application page

QList<PrefsOption<QString>> PrefsAppPage::languageOptions() {
    QList<PrefsOption<QString>> out;
    for (const AppLanguage::Choice& c : AppLanguage::choices()) {
        QString title = c.title();
        if (!c.available)
            title += QStringLiteral(" · ") + L(QStringLiteral("prefs.appLanguage.soon"), QStringLiteral("готовится"));
        out << PrefsOption<QString>{title, c.code, false, c.available};
    }
    return out;
}

PrefsAppPage::PrefsAppPage(PrefsState& st, PrefsAppActions& ctl, bool& showStayAwakeLimits, const Water& w, QWidget* parent)
    : QWidget(parent), st_(st), ctl_(ctl), w_(w) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto section = [&](const QString& caption, QWidget* group) {
        PrefsSectionLabel::addTo(column, new PrefsSectionLabel(caption, w, this), kPageSpacing);
        column->addWidget(group);
        column->addSpacing(kPageSpacing);
    };

    // Language.
    auto* language = new PrefsGroup(w, this);
    languageRow_ = new PrefsSettingsRow(
        L(QStringLiteral("prefs.appLanguage.title"), QStringLiteral("Язык приложения")),
        L(QStringLiteral("prefs.appLanguage.hint"), QStringLiteral("По умолчанию Ondrix использует язык системы.")), w, nullptr,
        language);
    language->content()->addWidget(languageRow_);
    restart_ = new PrefsHint(
        L(QStringLiteral("prefs.appLanguage.restart"), QStringLiteral("Новый язык появится после перезапуска Ondrix.")), w);
    restartBox_ = paddedHint(restart_, 12, language);
    language->content()->addWidget(restartBox_);
    rebuildLanguagePicker();
    section(L(QStringLiteral("prefs.app.section.language"), QStringLiteral("Язык")), language);

    // Launch at login.
    auto* general = new PrefsGroup(w, this);
    const QString launchTitle = L(QStringLiteral("prefs.launch.autostartFriendly"), QStringLiteral("Запускать при входе"));
    autostart_ = titledSwitch(launchTitle, st.autostartOn(), w, [this] { ctl_.toggleAutostart(); });
    general->content()->addWidget(new PrefsSettingsRow(
        launchTitle,
        L(QStringLiteral("prefs.launch.hintFriendly"), QStringLiteral("Ondrix будет готова сразу после входа в систему.")), w,
        autostart_, general));
    section(L(QStringLiteral("prefs.app.section.general"), QStringLiteral("Основное")), general);

    // Keep-awake.
    auto* awake = new PrefsGroup(w, this);
    stayAwake_ = new PrefsStayAwakeCard(st, ctl, showStayAwakeLimits, w, awake);
    awake->content()->addWidget(stayAwake_);
    section(L(QStringLiteral("prefs.card.stayAwake"), QStringLiteral("Режим сна")), awake);

    // Diagnostics.
    auto* diagnostics = new PrefsGroup(w, this);
    QVBoxLayout* rows = diagnostics->content();
    const QString logTitle = L(QStringLiteral("prefs.log.userTextFriendly"), QStringLiteral("Сохранять журнал распознавания"));
    log_ = titledSwitch(logTitle, st.logTextOn(), w, [this] { ctl_.toggleLogUserText(); });
    rows->addWidget(new PrefsSettingsRow(
        logTitle,
        L(QStringLiteral("prefs.log.hintFriendly"),
          QStringLiteral("Включайте временно, чтобы разобраться с ошибкой. Файл остаётся на этом компьютере.")),
        w, log_, diagnostics));
    rows->addWidget(prefsSeparator(w, diagnostics));
    reveal_ = new PrefsPill(L(QStringLiteral("prefs.log.reveal"), QStringLiteral("Показать лог в папке")), QStringLiteral("folder"),
                            false, true, w, [this] { ctl_.revealLog(); });
    rows->addWidget(new PrefsSettingsRow(L(QStringLiteral("prefs.log.files"), QStringLiteral("Файлы диагностики")),
                                         L(QStringLiteral("prefs.log.files.hint"), QStringLiteral("Журнал работы Ondrix.")), w,
                                         reveal_, diagnostics));
    if (const std::optional<QString> build = ctl.workBuildLine()) {
        rows->addWidget(prefsSeparator(w, diagnostics));
        const QString panelTitle = L(QStringLiteral("prefs.build.panel"), QStringLiteral("Показывать плашку сборки"));
        buildPanel_ = titledSwitch(panelTitle, st.buildPanelOn(), w, [this] { ctl_.toggleBuildPanel(); });
        rows->addWidget(new PrefsSettingsRow(
            panelTitle, L(QStringLiteral("prefs.build.hint.short"), QStringLiteral("Текущая рабочая сборка: %@"), {*build}), w,
            buildPanel_, diagnostics));
    }
    PrefsSectionLabel::addTo(column,
                             new PrefsSectionLabel(L(QStringLiteral("prefs.card.diagnostics"), QStringLiteral("Диагностика")), w, this),
                             kPageSpacing);
    column->addWidget(diagnostics);
    column->addStretch(1);

    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField field) {
        switch (field) {
        case PrefsModelField::appLanguage: rebuildLanguagePicker(); break;
        case PrefsModelField::appLanguageRestartNeeded:
        case PrefsModelField::autostartOn:
        case PrefsModelField::logTextOn:
        case PrefsModelField::buildPanelOn: sync(); break;
        default: break;
        }
    });
    sync();
}

bool PrefsAppPage::restartNoteShown() const { return !restartBox_->isHidden(); }

void PrefsAppPage::sync() {
    restartBox_->setVisible(st_.appLanguageRestartNeeded());
    autostart_->setOn(st_.autostartOn());
    log_->setOn(st_.logTextOn());
    if (buildPanel_) buildPanel_->setOn(st_.buildPanelOn());
}

void PrefsAppPage::rebuildLanguagePicker() {
    auto* next = new PrefsPicker(QString(), languageOptions(), st_.appLanguage(), true, false, w_,
                                 std::function<void(QString)>([this](QString code) { ctl_.pickAppLanguage(code); }));
    next->setAccessibleName(L(QStringLiteral("prefs.appLanguage.title"), QStringLiteral("Язык приложения")));
    next->setMarksChoice(true);
    // 210.5 pt: the half point rounds up to whole pixels.
    next->setFixedWidth(211);
    auto* layout = static_cast<QHBoxLayout*>(languageRow_->layout());
    if (language_) {
        // The item that held the old widget is ours to delete.
        delete layout->replaceWidget(language_, next);
        language_->hide();
        language_->setParent(nullptr);
        language_->deleteLater();
    } else {
        layout->addWidget(next, 0, Qt::AlignVCenter);
    }
    language_ = next;
}

}  // namespace murmelo
