#include "settings/history/PrefsHistoryPage.h"

#include "base/Localization.h"
#include "ui/FloatingCard.h"
#include "dictation/DictationHistory.h"
#include "settings/history/PrefsHistoryRows.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/controls/PrefsSettingsRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace murmelo {

namespace {

const int kPageSpacing = int(PrefsTabs::bodySpacing(PrefsTab::history));

using FloatingCard::label;

// The count beside a search field, never cut or wrapped.
QLabel* matchesLabel(const Water& w, QWidget* parent) {
    QLabel* l = label({}, F::small(), w.cap(), parent);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return l;
}

QString matchesText(qsizetype matches, int max) {
    return L(QStringLiteral("prefs.history.matches"), QStringLiteral("%1$@ / %2$@"), {qint64(matches), max});
}

void setPill(PrefsPill* pill, const QString& title, const QString& icon, bool enabled) {
    pill->model.title = title;
    pill->model.icon = icon;
    pill->model.enabled = enabled;
    pill->setText(title);
    pill->setAccessibleName(title);
    pill->setEnabled(enabled);
    pill->updateGeometry();
    pill->update();
}

void setShowPill(PrefsPill* pill, bool open, bool enabled) {
    if (open) setPill(pill, L(QStringLiteral("prefs.history.hide"), QStringLiteral("Скрыть")), QStringLiteral("chevron.up"), enabled);
    else setPill(pill, L(QStringLiteral("prefs.history.show"), QStringLiteral("Показать")), QStringLiteral("chevron.down"), enabled);
}

// A spacer and the pill at the trailing edge.
QHBoxLayout* trailing(QWidget* pill) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(pill);
    return row;
}

QString searchEmptyText() { return L(QStringLiteral("prefs.history.search.empty"), QStringLiteral("Ничего не найдено")); }

}  // namespace

PrefsHistoryPage::PrefsHistoryPage(PrefsState& st, PrefsHistoryActions& ctl, PrefsHistoryViewState view, const Water& w,
                                   QWidget* parent)
    : QWidget(parent), st_(st), ctl_(ctl), view_(view), w_(w) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PrefsSectionLabel::addTo(
        column, new PrefsSectionLabel(L(QStringLiteral("prefs.history.section.dictation"), QStringLiteral("История диктовки")), w, this),
        kPageSpacing);
    buildDictationCard(column);
    column->addSpacing(kPageSpacing);
    PrefsSectionLabel::addTo(
        column, new PrefsSectionLabel(L(QStringLiteral("prefs.history.section.clipboard"), QStringLiteral("Буфер обмена")), w, this),
        kPageSpacing);
    buildClipboardCard(column);
    column->addStretch(1);

    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField field) {
        switch (field) {
        case PrefsModelField::dictationHistoryOn:
        case PrefsModelField::dictationHistoryCount:
        case PrefsModelField::dictationHistoryItems: syncDictation(); break;
        case PrefsModelField::clipOn:
        case PrefsModelField::clipboardItems:
        case PrefsModelField::clipboardNote: syncClipboard(); break;
        default: break;
        }
    });
    sync();
}

void PrefsHistoryPage::buildDictationCard(QVBoxLayout* column) {
    auto* card = new PrefsGroup(w_, this);
    QVBoxLayout* rows = card->content();
    dictationSwitch_ = new PrefsSwitch(st_.dictationHistoryOn(), w_, [this] { ctl_.toggleDictationHistory(); }, card);
    const QString saveTitle = L(QStringLiteral("prefs.dictationHistory.saveFriendly"), QStringLiteral("Сохранять последние фразы"));
    dictationSwitch_->setAccessibleName(saveTitle);
    rows->addWidget(new PrefsSettingsRow(
        saveTitle,
        L(QStringLiteral("prefs.dictationHistory.saveFriendly.hint"), QStringLiteral("До %1$@ записей на этом Mac."), {HISTORY_MAX}),
        w_, dictationSwitch_, card));
    rows->addWidget(prefsSeparator(w_, card));
    dictationShow_ = new PrefsPill({}, {}, false, false, w_, [this] {
        view_.showDictationHistory = !view_.showDictationHistory;
        syncDictation();
    }, card);
    dictationCount_ = new PrefsSettingsRow(
        {}, L(QStringLiteral("prefs.dictationHistory.countFriendly.hint"), QStringLiteral("Можно найти и снова использовать.")), w_,
        dictationShow_, card);
    rows->addWidget(dictationCount_);

    dictationBlock_ = new QWidget(card);
    auto* outer = new QVBoxLayout(dictationBlock_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(prefsSeparator(w_, dictationBlock_));
    auto* block = new QVBoxLayout;
    block->setContentsMargins(12, 12, 12, 12);
    block->setSpacing(8);
    outer->addLayout(block);
    auto* search = new QHBoxLayout;
    search->setSpacing(10);
    dictationSearch_ = new PrefsSearchField(
        view_.dictationHistoryQuery, L(QStringLiteral("prefs.history.search.dictation"), QStringLiteral("Поиск по надиктовкам…")), w_,
        [this](const QString& text) {
            view_.dictationHistoryQuery = text;
            syncDictation();
        },
        dictationBlock_);
    search->addWidget(dictationSearch_, 1);
    dictationMatches_ = matchesLabel(w_, dictationBlock_);
    search->addWidget(dictationMatches_);
    block->addLayout(search);
    dictationRowsBox_ = new QWidget(dictationBlock_);
    auto* list = new QVBoxLayout(dictationRowsBox_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    block->addWidget(dictationRowsBox_);
    dictationFooter_ = label({}, F::small(), w_.cap(), dictationBlock_);
    dictationFooter_->setAlignment(Qt::AlignCenter);
    block->addWidget(dictationFooter_);
    dictationClear_ = new PrefsPill(L(QStringLiteral("prefs.dictationHistory.clear"), QStringLiteral("Удалить всё")),
                                    QStringLiteral("trash"), false, false, w_, [this] { ctl_.clearDictationHistory(); },
                                    dictationBlock_);
    block->addLayout(trailing(dictationClear_));
    rows->addWidget(dictationBlock_);
    column->addWidget(card);
}

void PrefsHistoryPage::buildClipboardCard(QVBoxLayout* column) {
    auto* card = new PrefsGroup(w_, this);
    QVBoxLayout* rows = card->content();
    clipSwitch_ = new PrefsSwitch(st_.clipOn(), w_, [this] { ctl_.toggleClip(); }, card);
    const QString saveTitle = L(QStringLiteral("prefs.clipboard.saveFriendly"), QStringLiteral("Сохранять скопированный текст"));
    clipSwitch_->setAccessibleName(saveTitle);
    rows->addWidget(new PrefsSettingsRow(
        saveTitle,
        L(QStringLiteral("prefs.clipboard.saveFriendly.hint"),
          QStringLiteral("До %1$@ фрагментов. Пароли из менеджеров паролей не сохраняются."), {CLIPBOARD_MAX}),
        w_, clipSwitch_, card));
    rows->addWidget(prefsSeparator(w_, card));
    clipShow_ = new PrefsPill({}, {}, false, false, w_, [this] {
        view_.showClipboardHistory = !view_.showClipboardHistory;
        syncClipboard();
    }, card);
    clipCount_ = new PrefsSettingsRow(
        {}, L(QStringLiteral("prefs.clipboard.countFriendly.hint"), QStringLiteral("Вставка не заменяет текущий буфер.")), w_,
        clipShow_, card);
    rows->addWidget(clipCount_);

    clipBlock_ = new QWidget(card);
    auto* outer = new QVBoxLayout(clipBlock_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(prefsSeparator(w_, clipBlock_));
    auto* block = new QVBoxLayout;
    block->setContentsMargins(12, 12, 12, 12);
    block->setSpacing(10);
    outer->addLayout(block);
    auto* search = new QHBoxLayout;
    search->setSpacing(10);
    clipSearch_ = new PrefsSearchField(
        view_.clipboardHistoryQuery, L(QStringLiteral("prefs.history.search.clipboard"), QStringLiteral("Поиск по буферу…")), w_,
        [this](const QString& text) {
            view_.clipboardHistoryQuery = text;
            syncClipboard();
        },
        clipBlock_);
    search->addWidget(clipSearch_, 1);
    clipMatches_ = matchesLabel(w_, clipBlock_);
    search->addWidget(clipMatches_);
    block->addLayout(search);
    clipScroll_ = new QScrollArea(clipBlock_);
    clipScroll_->setFrameShape(QFrame::NoFrame);
    clipScroll_->setWidgetResizable(true);
    clipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    clipScroll_->viewport()->setAutoFillBackground(false);
    block->addWidget(clipScroll_);
    clipNote_ = label({}, F::sec(), w_.cap(), clipBlock_);
    clipNote_->setWordWrap(true);
    block->addWidget(clipNote_);
    clipClear_ = new PrefsPill(L(QStringLiteral("prefs.clipboard.clear"), QStringLiteral("Очистить")), QStringLiteral("trash"),
                               false, false, w_, [this] { ctl_.clearClipboardHistory(); }, clipBlock_);
    block->addLayout(trailing(clipClear_));
    rows->addWidget(clipBlock_);
    column->addWidget(card);
}

void PrefsHistoryPage::sync() {
    syncDictation();
    syncClipboard();
}

void PrefsHistoryPage::syncDictation() {
    const qint64 count = st_.dictationHistoryCount();
    dictationSwitch_->setOn(st_.dictationHistoryOn());
    dictationCount_->setTitle(
        L(QStringLiteral("prefs.dictationHistory.countFriendly"), QStringLiteral("Фраз в истории: %1$@"), {count}));
    setShowPill(dictationShow_, view_.showDictationHistory, count > 0);
    // An open list stays open when the history empties: it shows the empty text.
    dictationBlock_->setVisible(view_.showDictationHistory);
    dictationSearch_->setText(view_.dictationHistoryQuery);
    setPill(dictationClear_, dictationClear_->model.title, dictationClear_->model.icon, count > 0);
    if (!view_.showDictationHistory) return;

    const auto found = PrefsHistoryLists::dictationMatches(st_.dictationHistoryItems(), view_.dictationHistoryQuery);
    dictationMatches_->setText(matchesText(found.matches, HISTORY_MAX));
    // The old rows leave the box now and are deleted once the current event has returned.
    for (QWidget* old : dictationRowsBox_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    dictationRows_.clear();
    for (const QString& phrase : found.rows) {
        dictationRows_ << new PrefsHistoryRow(QStringLiteral("mic"), phrase, {}, w_, dictationRowsBox_);
        dictationRowsBox_->layout()->addWidget(dictationRows_.last());
    }
    dictationRowsBox_->setVisible(!found.rows.isEmpty());
    if (found.matches == 0) {
        dictationFooter_->setText(searchEmptyText());
        dictationFooter_->setFont(F::sec());
        dictationFooter_->setContentsMargins(0, 12, 0, 12);
    } else if (found.more() > 0) {
        dictationFooter_->setText(L(QStringLiteral("prefs.history.more"), QStringLiteral("И ещё %1$@"), {qint64(found.more())}));
        dictationFooter_->setFont(F::small());
        dictationFooter_->setContentsMargins(0, 0, 0, 0);
    } else {
        dictationFooter_->clear();
    }
    dictationFooter_->setVisible(!dictationFooter_->text().isEmpty());
}

void PrefsHistoryPage::syncClipboard() {
    const std::vector<ClipItem>& items = st_.clipboardItems();
    clipSwitch_->setOn(st_.clipOn());
    clipCount_->setTitle(L(QStringLiteral("prefs.clipboard.countFriendly"), QStringLiteral("Фрагментов в истории: %1$@"),
                           {qint64(items.size())}));
    setShowPill(clipShow_, view_.showClipboardHistory, !items.empty());
    clipBlock_->setVisible(view_.showClipboardHistory);
    clipSearch_->setText(view_.clipboardHistoryQuery);
    setPill(clipClear_, clipClear_->model.title, clipClear_->model.icon, !items.empty());
    clipNote_->setText(st_.clipboardNote());
    clipNote_->setVisible(!st_.clipboardNote().isEmpty());
    if (!view_.showClipboardHistory) return;

    const std::vector<ClipItem> listed = PrefsHistoryLists::listedClipboard(items, view_.clipboardHistoryQuery);
    clipMatches_->setText(matchesText(qsizetype(listed.size()), CLIPBOARD_MAX));
    // The rows are made anew; the old ones go once the click that changed them has returned.
    if (QWidget* old = clipScroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto* box = new QWidget;
    box->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    clipRows_.clear();
    for (const ClipItem& item : listed) {
        const QString id = item.id;
        clipRows_ << new PrefsClipboardRow(
            item, w_, [this, item] { ctl_.insertClipboardItem(item); }, [this, id] { ctl_.toggleClipboardPin(id); },
            [this, id] { ctl_.deleteClipboardItem(id); }, box);
        stack->addWidget(clipRows_.last());
    }
    if (listed.empty()) {
        auto* empty = new QWidget(box);
        empty->setMinimumHeight(72);
        auto* texts = new QVBoxLayout(empty);
        texts->setSpacing(4);
        texts->setAlignment(Qt::AlignCenter);
        const bool searching = !PrefsHistoryLists::query(view_.clipboardHistoryQuery).isEmpty();
        QLabel* first = label(searching ? searchEmptyText() : L(QStringLiteral("prefs.clipboard.empty"), QStringLiteral("История пока пуста")),
                              F::text(), w_.ink(), empty);
        first->setAlignment(Qt::AlignCenter);
        first->setObjectName(QStringLiteral("empty"));
        texts->addWidget(first);
        if (!searching) {
            QLabel* second = label(L(QStringLiteral("prefs.clipboard.empty.hint"), QStringLiteral("Скопированный текст появится здесь.")),
                                   F::sec(), w_.cap(), empty);
            second->setAlignment(Qt::AlignCenter);
            second->setObjectName(QStringLiteral("empty"));
            texts->addWidget(second);
        }
        stack->addWidget(empty);
    }
    stack->addStretch(1);
    clipScroll_->setWidget(box);
    clipRowsBox_ = box;
    clipScroll_->setFixedHeight(int(PrefsHistoryLists::clipboardListHeight(qsizetype(listed.size()))));
}

QString PrefsHistoryPage::dictationMatchesText() const { return dictationMatches_->text(); }
QString PrefsHistoryPage::clipboardMatchesText() const { return clipMatches_->text(); }

QList<PrefsHistoryRow*> PrefsHistoryPage::dictationRows() const {
    if (!view_.showDictationHistory) return {};
    return dictationRows_;
}

QList<PrefsClipboardRow*> PrefsHistoryPage::clipboardRows() const {
    if (!clipRowsBox_ || !view_.showClipboardHistory) return {};
    return clipRows_;
}

QString PrefsHistoryPage::dictationFooterText() const { return dictationFooter_->isHidden() ? QString() : dictationFooter_->text(); }

QStringList PrefsHistoryPage::clipboardEmptyTexts() const {
    QStringList out;
    if (!clipRowsBox_ || !view_.showClipboardHistory) return out;
    for (QLabel* l : clipRowsBox_->findChildren<QLabel*>(QStringLiteral("empty"))) out << l->text();
    return out;
}

QString PrefsHistoryPage::clipboardNoteText() const { return clipNote_->isHidden() ? QString() : clipNote_->text(); }

}  // namespace murmelo
