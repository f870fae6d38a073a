#include "settings/dictation/PrefsRecognitionCards.h"

#include "base/Localization.h"
#include "dictation/ModelCatalog.h"
#include "dictation/ModelPerformance.h"
#include "dictation/RecognitionLanguage.h"
#include "settings/dictation/ModelShelf.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "ui/FloatingCard.h"
#include "ui/Symbols.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace murmelo {

namespace {

const QString TRANSDUCER_ID = QStringLiteral("parakeet-tdt-v3");

QLabel* line(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    return FloatingCard::label(text, font, colour, parent, true);
}

// A symbol drawn in a font's line height.
class SymbolMark final : public QWidget {
public:
    SymbolMark(const QString& name, const QFont& font, const QColor& colour, QWidget* parent)
        : QWidget(parent), name_(name), colour_(colour) {
        const int side = int(QFontMetricsF(font).height());
        setFixedSize(side, side);
        setAccessibleName(name);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(p, QRectF(rect()).adjusted(1, 1, -1, -1), name_, colour_);
    }

private:
    QString name_;
    QColor colour_;
};

QWidget* labelWithSymbol(const QString& symbol, const QString& text, const QFont& font, const QColor& colour,
                         QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new SymbolMark(symbol, font, colour, box), 0, Qt::AlignTop);
    row->addWidget(line(text, font, colour, box), 1);
    return box;
}

bool shownField(PrefsModelField f) {
    using F = PrefsModelField;
    switch (f) {
    case F::recogLang:
    case F::modelID:
    case F::modelsEnabled:
    case F::modelDownloaded:
    case F::progressShown:
    case F::progressText:
    case F::footer:
    case F::diskText:
    case F::cleanupEnabled:
    case F::smartCleanupMode: return true;
    default: return false;
    }
}

}  // namespace

QList<PrefsOption<QString>> PrefsRecognitionCards::languageOptions(const QString& modelID) {
    QList<PrefsOption<QString>> out{{L(QStringLiteral("prefs.recogLang.auto.short"), QStringLiteral("Автоматически")),
                                     QString::fromLatin1(RecognitionLanguage::autoCode)}};
    if (modelID == TRANSDUCER_ID) return out;
    for (const auto& [code, title] : RecognitionLanguage::choices()) out << PrefsOption<QString>{title, code};
    return out;
}

QList<PrefsOption<SmartCleanupMode>> PrefsRecognitionCards::cleanupOptions() {
    return {{L(QStringLiteral("prefs.cleanup.literal"), QStringLiteral("Дословно")), SmartCleanupMode::literal},
            {L(QStringLiteral("prefs.cleanup.clean"), QStringLiteral("Чисто")), SmartCleanupMode::clean},
            {L(QStringLiteral("prefs.cleanup.structured"), QStringLiteral("Структурировано")), SmartCleanupMode::structured}};
}

QString PrefsRecognitionCards::cleanupHint(SmartCleanupMode mode) {
    switch (mode) {
    case SmartCleanupMode::literal:
        return L(QStringLiteral("prefs.cleanup.literal.hint"),
                 QStringLiteral("Без очистки оговорок и форматирования. Термины и ваши замены учитываются отдельно."));
    case SmartCleanupMode::clean:
        return L(QStringLiteral("prefs.cleanup.clean.hint"),
                 QStringLiteral("Убирает оговорки и слова-паразиты, оформляет явные списки."));
    case SmartCleanupMode::structured: break;
    }
    return L(QStringLiteral("prefs.cleanup.structured.hint"),
             QStringLiteral("Также обрабатывает продиктованные знаки, переносы, числа и единицы."));
}

PrefsRecognitionCards::PrefsRecognitionCards(PrefsState& st, PrefsDictationActions& ctl, const Water& w, QWidget* parent)
    : QWidget(parent), st_(st), ctl_(ctl), w_(w) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PrefsSectionLabel::addTo(
        column, new PrefsSectionLabel(L(QStringLiteral("prefs.section.recognition"), QStringLiteral("Распознавание")), w, this),
        14);
    auto* holder = new QWidget(this);
    modelBox_ = new QVBoxLayout(holder);
    modelBox_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    column->addSpacing(14);
    disk_ = new PrefsDisclosureCard(L(QStringLiteral("prefs.card.modelsAndDisk"), QStringLiteral("Модели и загрузка")), w,
                                    [this] { return diskContent(); }, st_.modelsExpanded, this);
    column->addWidget(disk_);
    sync();
    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField f) {
        // A download reports often: its bar and line change in place.
        if (f == PrefsModelField::progressValue) {
            if (bar_) bar_->setValue(st_.progressValue());
        } else if (f == PrefsModelField::progressText && progressText_) {
            progressText_->setText(st_.progressText());
        } else if (shownField(f)) {
            sync();
        }
    });
}

void PrefsRecognitionCards::sync() {
    if (card_) {
        // Later: the old picker may be the one whose choice brought us here.
        // Kept as a hidden child until it goes: a parentless widget is a window of its own,
        // and a modal alert over the page (a failed download) would let it pop out.
        modelBox_->removeWidget(card_);
        card_->hide();
        card_->deleteLater();
    }
    card_ = modelCard();
    modelBox_->addWidget(card_);
    // The open models card shows the rows and the disk line of now.
    if (diskHolder_) fillDisk();
}

QWidget* PrefsRecognitionCards::modelCard() {
    auto* group = new PrefsGroup(w_);
    QVBoxLayout* rows = group->content();
    const bool transducer = st_.modelID() == TRANSDUCER_ID;

    language_ = new PrefsPicker(QString(), languageOptions(st_.modelID()), st_.recogLang(), true, false, w_,
                                std::function<void(QString)>([this](QString code) { ctl_.pickRecogLang(code); }));
    language_->setFixedWidth(150);
    rows->addWidget(new PrefsSettingsRow(
        L(QStringLiteral("prefs.recogLang"), QStringLiteral("Язык")),
        transducer ? L(QStringLiteral("prefs.model.autoOnly"), QStringLiteral("Эта модель определяет язык автоматически."))
                   : L(QStringLiteral("prefs.recogLang.shortHint"), QStringLiteral("Можно смешивать языки в одной фразе.")),
        w_, language_, group));
    rows->addWidget(prefsSeparator(w_, group));

    auto* middle = new QWidget(group);
    auto* stack = new QVBoxLayout(middle);
    stack->setContentsMargins(20, 14, 20, 14);
    stack->setSpacing(8);
    QFont title = F::section();
    title.setWeight(QFont::DemiBold);
    const QString modelTitle = L(QStringLiteral("prefs.model.quality"), QStringLiteral("Модель распознавания"));
    stack->addWidget(line(modelTitle, title, w_.ink(), middle));
    const QList<ModelChoice> catalog = ModelShelf::shared().catalog();
    QList<PrefsOption<QString>> models;
    for (const ModelChoice& m : catalog) models << PrefsOption<QString>{m.menuTitle, m.id};
    model_ = new PrefsPicker(QString(), models, st_.modelID(), st_.modelsEnabled(), false, w_,
                             std::function<void(QString)>([this](QString id) { ctl_.selectModel(id); }), middle);
    model_->setAccessibleName(modelTitle);
    stack->addWidget(model_);
    for (const ModelChoice& m : catalog) {
        if (m.id != st_.modelID()) continue;
        stack->addWidget(line(m.localizedDescription(), F::text(), w_.cap(), middle));
        stack->addWidget(line(L(QStringLiteral("prefs.model.speed.device"), QStringLiteral("Предварительная оценка для %1$@"),
                                {ModelPerformance::hardwareName()}),
                              F::sec(), w_.cap(), middle));
        stack->addWidget(labelWithSymbol(QStringLiteral("stopwatch"), ModelPerformance::summary(m.id), F::text(), w_.ink(), middle));
        stack->addWidget(line(L(QStringLiteral("prefs.model.speed.hint"),
                                QStringLiteral("Ориентир после запуска модели. Время зависит от записи и нагрузки на компьютер.")),
                              F::sec(), w_.cap(), middle));
        break;
    }
    progressText_ = nullptr;
    bar_ = nullptr;
    if (st_.progressShown()) {
        progressText_ = line(st_.progressText(), F::sec(), w_.cap(), middle);
        stack->addWidget(progressText_);
        bar_ = new PrefsBar(st_.progressValue(), w_, middle);
        stack->addWidget(bar_);
    }
    footer_ = nullptr;
    if (!st_.footer().isEmpty()) {
        footer_ = line(st_.footer(), F::sec(), w_.cap(), middle);
        stack->addWidget(footer_);
    }
    rows->addWidget(middle);
    rows->addWidget(prefsSeparator(w_, group));

    cleanup_ = new PrefsPicker(QString(), cleanupOptions(), st_.smartCleanupMode(), true, false, w_,
                               std::function<void(SmartCleanupMode)>([this](SmartCleanupMode m) { ctl_.pickSmartCleanupMode(m); }));
    cleanup_->setFixedWidth(175);
    rows->addWidget(new PrefsSettingsRow(L(QStringLiteral("prefs.cleanup.title"), QStringLiteral("Обработка диктовки")),
                                         cleanupHint(st_.smartCleanupMode()), w_, cleanup_, group));
    return group;
}

QWidget* PrefsRecognitionCards::diskContent() {
    auto* holder = new QWidget;
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    diskHolder_ = holder;
    fillDisk();
    return holder;
}

void PrefsRecognitionCards::fillDisk() {
    QLayout* box = diskHolder_->layout();
    while (QLayoutItem* item = box->takeAt(0)) {
        // Later: the old row's button may be the one whose click brought us here.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    auto* body = new QWidget(diskHolder_);
    box->addWidget(body);
    diskBody_ = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(15, 0, 15, 12);
    column->setSpacing(0);
    for (const ModelChoice& m : ModelShelf::shared().catalog()) column->addWidget(modelRow(m, body));
    auto* diskLine = new QWidget(body);
    auto* row = new QHBoxLayout(diskLine);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(8);
    auto* text = line(st_.diskText(), F::text(), w_.ink(), diskLine);
    text->setObjectName(QStringLiteral("diskText"));
    row->addWidget(text, 1);
    row->addSpacing(4);
    auto* free = new PrefsPill(L(QStringLiteral("prefs.disk.free"), QStringLiteral("Освободить место")), QStringLiteral("trash"),
                               false, st_.cleanupEnabled(), w_, [this] { ctl_.cleanup(); }, diskLine);
    free->setObjectName(QStringLiteral("free"));
    row->addWidget(free);
    column->addWidget(diskLine);
}

QWidget* PrefsRecognitionCards::modelRow(const ModelChoice& model, QWidget* parent) {
    const bool selected = st_.modelID() == model.id;
    const bool downloaded = st_.modelDownloaded().value(model.id, false);
    auto* rowBox = new QWidget(parent);
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    row->addWidget(new SymbolMark(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), F::section(),
                                  selected ? w_.acc() : w_.dim(), rowBox));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QFont strong = F::text();
    strong.setWeight(QFont::DemiBold);
    texts->addWidget(line(model.menuTitle, strong, w_.ink(), rowBox));
    texts->addWidget(line(model.localizedDescription(), F::sec(), w_.cap(), rowBox));
    row->addLayout(texts, 1);
    auto* actions = new QVBoxLayout;
    actions->setSpacing(7);
    const QString title = !downloaded ? L(QStringLiteral("prefs.model.downloadChoose"), QStringLiteral("Загрузить и выбрать"))
                          : selected  ? L(QStringLiteral("prefs.model.selected"), QStringLiteral("Выбрана"))
                                      : L(QStringLiteral("prefs.model.choose"), QStringLiteral("Выбрать"));
    const QString id = model.id;
    auto* pill = new PrefsPill(title, QString(), false, st_.modelsEnabled() && !(downloaded && selected), w_,
                               [this, id] { ctl_.selectModel(id); }, rowBox);
    pill->setObjectName(QStringLiteral("model:") + model.id);
    actions->addWidget(pill, 0, Qt::AlignRight);
    const QUrl url(model.url, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        auto* link = new PrefsPill(L(QStringLiteral("prefs.model.downloadLink"), QStringLiteral("Ссылка на загрузку")),
                                   QStringLiteral("arrow.up.right"), true, true, w_, [url] { QDesktopServices::openUrl(url); },
                                   rowBox);
        link->setToolTip(model.url);
        actions->addWidget(link, 0, Qt::AlignRight);
    }
    row->addLayout(actions);
    return rowBox;
}

PrefsPill* PrefsRecognitionCards::rowPill(const QString& modelID) const {
    // By name and type: the pill has no meta-object of its own for findChild to tell it by.
    return diskBody_ ? dynamic_cast<PrefsPill*>(diskBody_->findChild<QAbstractButton*>(QStringLiteral("model:") + modelID))
                     : nullptr;
}
PrefsPill* PrefsRecognitionCards::freePill() const {
    return diskBody_ ? dynamic_cast<PrefsPill*>(diskBody_->findChild<QAbstractButton*>(QStringLiteral("free"))) : nullptr;
}
QLabel* PrefsRecognitionCards::diskLabel() const {
    return diskBody_ ? diskBody_->findChild<QLabel*>(QStringLiteral("diskText")) : nullptr;
}

}  // namespace murmelo
