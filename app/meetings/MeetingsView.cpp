#include "meetings/MeetingsView.h"

#include "base/Defaults.h"

#include "base/Format.h"
#include "base/Localization.h"
#include "base/Plural.h"
#include "base/Log.h"
#include "input/ClipboardManager.h"
#include "meetings/DiarizeModelsDownload.h"
#include "meetings/MeetingGrounding.h"
#include "meetings/MeetingIndicator.h"
#include "meetings/MeetingMarkdown.h"
#include "meetings/MeetingNotesOffer.h"
#include "meetings/MeetingPill.h"
#include "ui/AlertPresenter.h"
#include "meetings/MeetingRecovery.h"
#include "meetings/MeetingTranscriber.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "ui/OrbLogo.h"
#include "ui/Spinner.h"
#include "vocabulary/AppVocab.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {
namespace {

using Row = MeetingsState::Row;
using Kind = MeetingNotes::Kind;

const QString kDot = QStringLiteral(" · ");

QLabel* symbolLabel(const QString& name, const QFont& font, const QColor& colour, double dpr) {
    auto* l = new QLabel;
    const double side = MeetingPill::symbolSide(font);
    l->setPixmap(MeetingPill::symbolPixmap(name, side, colour, dpr));
    l->setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
    l->setProperty("symbol", name);
    return l;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, const QString& name = {}) {
    auto* l = new QLabel(text);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    // Inside a button with a style sheet the palette alone is not heeded.
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QString cssColour(const QColor& c) { return c.name(QColor::HexArgb); }

QColor faded(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Replaces what a pane shows; the old widgets go later, since one of them may be the
// button whose click is being handled.
QWidget* replaceBody(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    auto* body = new QWidget;
    layout->addWidget(body);
    return body;
}

}  // namespace

MeetingsView::MeetingsView(MeetingsState& st, const Water& w, QWidget* parent) : QWidget(parent), st_(st), w_(w) {
    setMinimumSize(760, 460);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* sidebar = new QWidget;
    sidebar->setFixedWidth(248);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);

    auto* searchRow = new QWidget;
    searchRow->setObjectName(QStringLiteral("searchRow"));
    searchRow->setStyleSheet(QStringLiteral("#searchRow{background:%1;border:0.5px solid %2;border-radius:7px;}")
                                 .arg(cssColour(w_.fill()), cssColour(w_.line())));
    auto* sr = new QHBoxLayout(searchRow);
    sr->setContentsMargins(9, 6, 9, 6);
    sr->setSpacing(6);
    sr->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), F::sec(), w_.cap(), devicePixelRatioF()), 0, Qt::AlignVCenter);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setFrame(false);
    search_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}").arg(cssColour(w_.ink())));
    search_->setFont(F::text());
    search_->setPlaceholderText(L(QStringLiteral("meetings.search"), QStringLiteral("Поиск по записям")));
    search_->setAccessibleName(search_->placeholderText());
    search_->setText(st_.query);
    sr->addWidget(search_, 1);
    auto* clear = new QToolButton;
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setAccessibleName(L(QStringLiteral("meetings.search.clear"), QStringLiteral("Очистить поиск")));
    clear->setIcon(QIcon(MeetingPill::symbolPixmap(QStringLiteral("xmark.circle.fill"), MeetingPill::symbolSide(F::sec()), w_.cap(), devicePixelRatioF())));
    clear->setIconSize(QSize(int(MeetingPill::symbolSide(F::sec())), int(MeetingPill::symbolSide(F::sec()))));
    clear->setProperty("symbol", QStringLiteral("xmark.circle.fill"));
    clear->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
    clear->setCursor(Qt::PointingHandCursor);
    clear->setVisible(!st_.query.isEmpty());
    sr->addWidget(clear);
    connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        st_.query = text;
        clear->setVisible(!text.isEmpty());
        rebuildList();
    });
    connect(clear, &QToolButton::clicked, this, [this] { search_->clear(); });
    auto* searchBox = new QWidget;
    auto* sb = new QVBoxLayout(searchBox);
    sb->setContentsMargins(12, 34, 12, 10);
    sb->addWidget(searchRow);
    side->addWidget(searchBox);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    // It takes the focus to scroll: a screen reader names it.
    scroll->setAccessibleName(L(QStringLiteral("meetings.list"), QStringLiteral("Записи встреч")));
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(8, 0, 8, 10);
    scroll->setWidget(list_);
    // The list lies on the window's surface (setWidget would give it a page of its own).
    list_->setAutoFillBackground(false);
    side->addWidget(scroll, 1);
    auto* hair = new QWidget;
    hair->setFixedHeight(1);
    hair->setStyleSheet(QStringLiteral("background:%1;").arg(cssColour(w_.line())));
    side->addWidget(hair);
    footer_ = label({}, F::small(), w_.cap(), QStringLiteral("footer"));
    footer_->setContentsMargins(12, 8, 12, 8);
    side->addWidget(footer_);
    outer->addWidget(sidebar);

    auto* vline = new QWidget;
    vline->setFixedWidth(1);
    vline->setStyleSheet(QStringLiteral("background:%1;").arg(cssColour(w_.line())));
    outer->addWidget(vline);

    detail_ = new QWidget;
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(detail_, 1);

    st_.changed = [this] { refresh(); };
    // The cloud switch may be turned by another copy (a one-shot mode) while the window is open.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (key == MeetingNotes::CLOUD_KEY) refresh();
    });
    refresh();
}

// The water card under both panes, as the app's other windows have it.
void MeetingsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintWaterCard(p, QRectF(rect()), w_, 1.0);
}

MeetingsView::~MeetingsView() {
    *alive_ = false;
    st_.changed = nullptr;
}

std::optional<QString> MeetingsView::cutShort(const std::optional<MeetingStore::Meta>& meta) {
    if (!meta || !(meta->offeredSeconds > meta->seconds)) return std::nullopt;
    return QStringLiteral("⚠ ") + MeetingIndicator::writtenText(qint64(meta->seconds), qint64(meta->offeredSeconds)) +
           QStringLiteral(": ") + L(QStringLiteral("meetings.mark.cut"), QStringLiteral("диск не принял запись"));
}

std::optional<QString> MeetingsView::voicesNotTold(const Row& row) {
    // Only where the far side was recorded on its own and came out as one voice.
    if (!row.hasTranscript || !row.meta || row.meta->micOnly || !row.meta->voices.isEmpty() || diarizeModelsPresent())
        return std::nullopt;
    return L(QStringLiteral("meetings.voices.nomodels"),
             QStringLiteral("Голоса собеседников не разделены: на этом компьютере нет моделей разделения по голосам. "
                            "Скачать их можно в настройках, раздел «Встречи», строка «Разделение по голосам»; затем "
                            "расшифруйте встречу заново."));
}

QString MeetingsView::marks(const Row& row) {
    QStringList parts;
    const auto& m = row.meta;
    if (m && (m->title || m->app)) parts << row.shortWhen();
    if (m && m->title && m->app) parts << *m->app;
    if (const std::optional<QString> cut = cutShort(m)) parts << *cut;
    else if (m && m->seconds > 0) parts << MeetingTranscriber::durationText(m->seconds);
    if (row.hasAudio && !row.hasTranscript) parts << L(QStringLiteral("meetings.mark.orphan"), QStringLiteral("нет расшифровки"));
    return parts.join(kDot);
}

QString MeetingsView::subtitle(const Row& row) {
    QStringList parts;
    const auto& m = row.meta;
    if (m && m->title && m->app) parts << *m->app;
    parts << (m ? MeetingTranscriber::dateText(m->started) : row.id);
    if (!m) return parts.join(kDot);
    if (const std::optional<QString> cut = cutShort(m)) parts << *cut;
    else if (m->seconds > 0) parts << MeetingTranscriber::durationText(m->seconds);
    // The same whole percent as the notes' header: 0.157 is 15.
    if (m->echoShare >= 0.1) parts << L(QStringLiteral("meetings.echo.short"), QStringLiteral("эхо %d%%"), {int(m->echoShare * 100)});
    if (m->micOnly) parts << L(QStringLiteral("meeting.badge.miconly"), QStringLiteral("только я"));
    if (m->audioRemoved) parts << L(QStringLiteral("meetings.mark.noaudio"), QStringLiteral("без аудио"));
    return parts.join(kDot);
}

QString MeetingsView::footer(const QVector<Row>& rows, int audioDays) {
    qint64 bytes = 0;
    for (const Row& r : rows) bytes += r.audioBytes;
    QString keep;
    if (audioDays < 0) keep = L(QStringLiteral("meetings.keep.forever"), QStringLiteral("аудио навсегда"));
    else if (audioDays == 0) keep = L(QStringLiteral("meetings.keep.none"), QStringLiteral("аудио стирается сразу"));
    else
        keep = L(QStringLiteral("meetings.keep.days"), QStringLiteral("аудио %@"),
                 {Plural::count(audioDays, QStringLiteral("common.days"), QStringLiteral("день"), QStringLiteral("дня"),
                                QStringLiteral("дней"))});
    return L(QStringLiteral("meetings.footer"), QStringLiteral("%1$@ · %2$@ МБ · %3$@"),
             {Plural::count(rows.size(), QStringLiteral("meetings.count"), QStringLiteral("встреча"), QStringLiteral("встречи"),
                            QStringLiteral("встреч")),
              wholeOrTenthUp(double(bytes) / 1048576.0), keep});
}

QString MeetingsView::emptyHeading(const QVector<Row>& rows) {
    return rows.isEmpty() ? L(QStringLiteral("meetings.empty"), QStringLiteral("Записей пока нет"))
                          : L(QStringLiteral("meetings.nothing.found"), QStringLiteral("Ничего не нашлось"));
}

QList<QPair<QString, double>> MeetingsView::voiceOrder(const std::optional<MeetingStore::Meta>& meta) {
    QList<QPair<QString, double>> out;
    if (!meta) return out;
    for (auto it = meta->voices.cbegin(); it != meta->voices.cend(); ++it) out.append({it.key(), it.value()});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

QSet<QString> MeetingsView::ungrounded(const Row& row, const QString& text) const {
    if (!st_.kind) return {};
    const QString transcript = MeetingStore::readText(row.folder.transcript());
    const QString glossary = (QStringList{customVocab()} + MeetingNotes::corrections(text)).join(QLatin1Char('\n'));
    // The displayed text only: the file's header names the meeting and the model, which the
    // transcript never says.
    const QStringList names = MeetingGrounding::ungrounded(MeetingMarkdown::withoutFileHeader(text), transcript, glossary);
    return QSet<QString>(names.begin(), names.end());
}

QString MeetingsView::statusText(const Row& row) const {
    if (const auto failure = st_.failures.constFind(row.id); failure != st_.failures.constEnd()) return *failure;
    const QString shown = st_.shownText();
    if (shown.isEmpty()) return {};
    if (!st_.kind && row.meta && row.meta->failedWindows > 0)
        return L(QStringLiteral("meetings.partial"), QStringLiteral("Расшифровка неполная: не распознано окон %1$d из %2$d"),
                 {row.meta->failedWindows, row.meta->windows});
    if (!st_.kind) return L(QStringLiteral("meeting.result.local"), QStringLiteral("Сделана на этой машине, наружу не уходила"));
    QStringList missing = ungrounded(row, shown).values();
    if (missing.isEmpty()) return L(QStringLiteral("meeting.result.clean"), QStringLiteral("Все имена нашлись в расшифровке"));
    std::sort(missing.begin(), missing.end());
    return L(QStringLiteral("meeting.result.ungrounded"), QStringLiteral("Нет в расшифровке: %@"), {missing.join(QStringLiteral(", "))});
}

QString MeetingsView::placeholder(const Row& row) const {
    if (!st_.kind)
        return row.hasAudio ? L(QStringLiteral("meetings.no.transcript"),
                                QStringLiteral("Расшифровки нет - нажмите «Расшифровка», чтобы сделать её на этой машине."))
                            : L(QStringLiteral("meetings.no.audio"), QStringLiteral("Ни расшифровки, ни аудио."));
    return MeetingNotes::cloudAllowed()
               ? L(QStringLiteral("meetings.no.notes"), QStringLiteral("Этого вида ещё нет. Нажмите вкладку - расшифровка уйдёт облачной модели."))
               : L(QStringLiteral("meeting.panel.blocked"), QStringLiteral("Отправка в облако выключена в настройках"));
}

void MeetingsView::refresh() {
    rebuildList();
    rebuildDetail();
}

void MeetingsView::rebuildList() {
    QWidget* body = replaceBody(listLayout_);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const QVector<Row> visible = st_.visible();
    // A search that finds nothing says so, rather than leaving an empty column.
    if (visible.isEmpty() && !st_.rows.isEmpty() && !st_.query.trimmed().isEmpty()) {
        QLabel* none = label(L(QStringLiteral("meetings.search.none"), QStringLiteral("ничего не найдено")), F::sec(), w_.cap(),
                             QStringLiteral("listEmpty"));
        none->setContentsMargins(9, 7, 9, 7);
        col->addWidget(none);
    }
    for (const Row& row : visible) {
        auto* entry = new QPushButton;
        entry->setObjectName(QStringLiteral("row"));
        entry->setFlat(true);
        entry->setCursor(Qt::PointingHandCursor);
        const bool selected = st_.selected == row.id;
        entry->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:7px;text-align:left;}")
                                 .arg(selected ? cssColour(w_.hover()) : QStringLiteral("transparent")));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(9, 7, 9, 7);
        lines->setSpacing(2);
        lines->addWidget(label(row.title(), F::bold(), w_.ink(), QStringLiteral("rowTitle")));
        lines->addWidget(label(marks(row), F::small(), w_.cap(), QStringLiteral("rowMarks")));
        if (st_.matchedInText.contains(row.id))
            lines->addWidget(label(L(QStringLiteral("meetings.found.inText"), QStringLiteral("найдено в тексте")), F::small(),
                                   w_.acc(), QStringLiteral("rowFound")));
        entry->setMinimumHeight(lines->sizeHint().height());
        // The row's button has no text of its own: a screen reader names it by the labels it holds.
        entry->setAccessibleName(row.title());
        entry->setAccessibleDescription(marks(row));
        const QString id = row.id;
        connect(entry, &QPushButton::clicked, this, [this, id] {
            st_.selected = id;
            st_.syncSelection();
        });
        col->addWidget(entry);
    }
    col->addStretch(1);
    footer_->setText(footer(st_.rows, MeetingStore::audioDays()));
}

void MeetingsView::rebuildDetail() {
    QWidget* body = replaceBody(detailLayout_);
    auto* col = new QVBoxLayout(body);
    const auto row = st_.current();
    if (!row) {
        col->addStretch(1);
        auto* heading = label(emptyHeading(st_.rows), F::section(), w_.ink(), QStringLiteral("emptyHeading"));
        auto* hint = label(L(QStringLiteral("meetings.empty.how"), QStringLiteral("Двойное нажатие клавиши диктовки начинает запись")),
                           F::sec(), w_.cap(), QStringLiteral("emptyHint"));
        heading->setAlignment(Qt::AlignCenter);
        hint->setAlignment(Qt::AlignCenter);
        col->setSpacing(6);
        col->addWidget(heading);
        col->addWidget(hint);
        col->addStretch(1);
        return;
    }
    col->setContentsMargins(18, 34, 18, 16);
    col->setSpacing(12);
    col->addWidget(header(*row));
    col->addWidget(tabs(*row));
    col->addWidget(content(*row), 1);
    col->addWidget(bottom(*row));
}

QWidget* MeetingsView::header(const Row& row) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new OrbLogo(30, true));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(row.title(), F::name(), w_.ink(), QStringLiteral("title")));
    auto* sub = new QHBoxLayout;
    sub->setSpacing(6);
    auto* dot = new QWidget;
    dot->setObjectName(QStringLiteral("dot"));
    dot->setFixedSize(7, 7);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(cssColour(row.hasTranscript ? w_.acc() : w_.warn())));
    sub->addWidget(dot);
    sub->addWidget(label(subtitle(row), F::sec(), w_.cap(), QStringLiteral("subtitle")));
    sub->addStretch(1);
    texts->addLayout(sub);
    h->addLayout(texts, 1);
    return box;
}

QWidget* MeetingsView::pill(const QString& title, const QString& symbol, const QString& objectName, std::function<void()> act,
                           bool tab, bool on, bool ready) {
    MeetingPill::Look look{on ? w_.acc() : w_.dim(), w_.fill(), w_.line()};
    if (tab && on) {
        look.bg = faded(w_.acc(), 0.14);
        look.outline = faded(w_.acc(), 0.34);
    }
    // A tab whose file is not made yet carries the plus: pressing it makes the file.
    auto* b = new MeetingPill(title, symbol, tab && !ready ? QStringLiteral("plus.circle") : QString(), look);
    b->setObjectName(objectName);
    b->setEnabled(!st_.busy);
    connect(b, &QAbstractButton::clicked, this, [act = std::move(act)] { act(); });
    return b;
}

QWidget* MeetingsView::tabs(const Row& row) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(pill(L(QStringLiteral("meeting.result.transcript"), QStringLiteral("Расшифровка")), QStringLiteral("text.alignleft"),
                      QStringLiteral("tabTranscript"),
                      [this, row] {
                          if (row.hasTranscript) {
                              st_.kind.reset();
                              refresh();
                          } else {
                              transcribe(row);
                          }
                      },
                      true, !st_.kind, row.hasTranscript));
    h->addWidget(pill(L(QStringLiteral("meeting.kind.notes"), QStringLiteral("Заметки")), QStringLiteral("list.bullet.rectangle"),
                      QStringLiteral("tabNotes"), [this, row] { open(row, Kind::notes); }, true, st_.kind == Kind::notes,
                      row.hasNotes));
    h->addWidget(pill(L(QStringLiteral("meeting.kind.summary"), QStringLiteral("Резюме")), QStringLiteral("text.quote"),
                      QStringLiteral("tabSummary"), [this, row] { open(row, Kind::summary); }, true,
                      st_.kind == Kind::summary, row.hasSummary));
    h->addStretch(1);
    if (st_.busy) {
        auto* busy = new QWidget;
        busy->setObjectName(QStringLiteral("busyRow"));
        auto* b = new QHBoxLayout(busy);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(6);
        auto* spinner = new Spinner(w_.cap(), 1.6);
        spinner->setObjectName(QStringLiteral("spinner"));
        spinner->setFixedSize(16, 16);
        b->addWidget(spinner, 0, Qt::AlignVCenter);
        b->addWidget(label(*st_.busy, F::sec(), w_.cap(), QStringLiteral("busy")), 0, Qt::AlignVCenter);
        h->addWidget(busy);
    } else {
        const bool local = !st_.kind;
        const QColor c = local ? w_.acc() : w_.warn();
        auto* badge = new QWidget;
        badge->setObjectName(QStringLiteral("originBadge"));
        badge->setAttribute(Qt::WA_StyledBackground);
        badge->setStyleSheet(QStringLiteral("#originBadge{background:%1;border-radius:6px;}").arg(cssColour(faded(c, 0.1))));
        auto* o = new QHBoxLayout(badge);
        o->setContentsMargins(8, 4, 8, 4);
        o->setSpacing(5);
        o->addWidget(symbolLabel(local ? QStringLiteral("desktopcomputer") : QStringLiteral("cloud"), F::small(), c,
                                 devicePixelRatioF()),
                     0, Qt::AlignVCenter);
        o->addWidget(label(local ? L(QStringLiteral("meetings.origin.local"), QStringLiteral("на этом компьютере"))
                                 : L(QStringLiteral("meetings.origin.cloud"), QStringLiteral("облако · %@"), {MeetingNotes::MODEL()}),
                           F::small(), c, QStringLiteral("origin")),
                     0, Qt::AlignVCenter);
        h->addWidget(badge);
    }
    return box;
}

QWidget* MeetingsView::content(const Row& row) {
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("contentFrame"));
    frame->setStyleSheet(QStringLiteral("#contentFrame{background:%1;border:0.5px solid %2;border-radius:10px;}")
                             .arg(cssColour(w_.fill()), cssColour(w_.line())));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(14, 14, 14, 14);
    const QString shown = st_.shownText();
    if (!shown.isEmpty()) {
        auto* md = new MeetingMarkdownView(MeetingMarkdown::withoutFileHeader(shown), w_, ungrounded(row, shown));
        md->setObjectName(QStringLiteral("content"));
        v->addWidget(md);
    } else {
        QLabel* empty = label(placeholder(row), F::text(), w_.cap(), QStringLiteral("placeholder"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        v->addWidget(empty, 1);
    }
    return frame;
}

QWidget* MeetingsView::bottom(const Row& row) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    if (!st_.kind && row.hasTranscript) v->addWidget(nameRow(row));
    if (const std::optional<QString> why = voicesNotTold(row)) {
        QLabel* note = label(*why, F::small(), w_.cap(), QStringLiteral("voicesNotTold"));
        note->setWordWrap(true);
        v->addWidget(note);
    }
    auto* h = new QHBoxLayout;
    h->setSpacing(8);
    const bool amiss = st_.failures.contains(row.id) || (!st_.kind && row.meta && row.meta->failedWindows > 0);
    QLabel* status = label(statusText(row), F::small(), amiss ? w_.warn() : w_.cap(), QStringLiteral("status"));
    status->setWordWrap(true);
    h->addWidget(status, 1);
    h->addSpacing(8);
    h->addWidget(pill(L(QStringLiteral("meeting.result.copy"), QStringLiteral("Скопировать")), QStringLiteral("doc.on.doc"),
                      QStringLiteral("copy"),
                      [this] { copyShown(); }));
    h->addWidget(pill(L(QStringLiteral("meetings.reveal"), QStringLiteral("В Finder")), QStringLiteral("folder"),
                      QStringLiteral("reveal"),
                      [this] { revealShown(); }));
    h->addWidget(pill(L(QStringLiteral("meetings.delete"), QStringLiteral("Удалить")), QStringLiteral("trash"),
                      QStringLiteral("delete"),
                      [this] { st_.deleteCurrent(); }));
    v->addLayout(h);
    return box;
}

QLineEdit* MeetingsView::nameField(const QString& text, std::function<void(const QString&)> edited, std::function<void()> save) {
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(L(QStringLiteral("meetings.names.hint"), QStringLiteral("имя")));
    field->setFont(F::sec());
    field->setFixedWidth(150);
    field->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:%2;border:0.5px solid %3;border-radius:6px;padding:4px 8px;}")
                             .arg(cssColour(w_.ink()), cssColour(w_.fill()), cssColour(w_.line())));
    connect(field, &QLineEdit::textEdited, this, [edited = std::move(edited)](const QString& t) { edited(t); });
    connect(field, &QLineEdit::returnPressed, this, [save = std::move(save)] { save(); });
    return field;
}

QWidget* MeetingsView::nameRow(const Row& row) {
    if (row.meta && row.meta->voices.size() > 1) return voiceRows(row);
    return singleNameRow(row);
}

QWidget* MeetingsView::rerunItems(const Row& row) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // A new run needs the audio: once it is swept the names stay for the record only.
    if (st_.nameNeedsRerun && row.hasAudio) {
        h->addWidget(label(L(QStringLiteral("meetings.names.rerun"), QStringLiteral("в тексте появится после повтора")), F::small(),
                           w_.warn(), QStringLiteral("rerunHint")));
        h->addWidget(pill(L(QStringLiteral("meetings.names.apply"), QStringLiteral("Переделать")),
                          QStringLiteral("arrow.clockwise"), QStringLiteral("rerun"),
                          [this, row] { transcribe(row); }));
    }
    h->addStretch(1);
    return box;
}

QWidget* MeetingsView::singleNameRow(const Row& row) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("singleName"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(label(L(QStringLiteral("meeting.speaker.them"), QStringLiteral("Собеседник")), F::sec(), w_.cap()));
    h->addWidget(nameField(st_.otherName, [this](const QString& t) { st_.otherName = t; }, [this] { st_.saveName(); }));
    h->addWidget(pill(L(QStringLiteral("meetings.names.save"), QStringLiteral("Сохранить")), QStringLiteral("checkmark"),
                      QStringLiteral("saveName"),
                      [this] { st_.saveName(); }));
    h->addWidget(rerunItems(row), 1);
    return box;
}

QWidget* MeetingsView::voiceRows(const Row& row) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("voices"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(label(L(QStringLiteral("meetings.voices.title"), QStringLiteral("Голоса дальней стороны")), F::small(), w_.cap()));
    const auto& meta = *row.meta;
    for (const auto& [voice, seconds] : voiceOrder(row.meta)) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("voice"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        QLabel* name = label(voice, F::sec(), w_.cap(), QStringLiteral("voiceLabel"));
        name->setFixedWidth(110);
        h->addWidget(name);
        QLabel* length = label(MeetingTranscriber::durationText(seconds), F::small(), w_.dim());
        length->setFixedWidth(60);
        h->addWidget(length);
        const QString key = voice;
        h->addWidget(nameField(st_.voiceNames.value(key), [this, key](const QString& t) { st_.voiceNames[key] = t; },
                               [this] { st_.saveVoiceNames(); }));
        const QString recognised = meta.recognisedVoices.value(key);
        if (!recognised.isEmpty() && st_.voiceNames.value(key).isEmpty()) {
            auto* guess = new QPushButton(L(QStringLiteral("meetings.voices.guess"), QStringLiteral("узнан: %@"), {recognised}));
            guess->setObjectName(QStringLiteral("guess"));
            guess->setFlat(true);
            guess->setFont(F::small());
            guess->setToolTip(L(QStringLiteral("meetings.voices.guess.hint"),
                                QStringLiteral("Узнан по голосу с прошлых встреч. Нажмите, чтобы принять имя.")));
            connect(guess, &QPushButton::clicked, this, [this, key, recognised] {
                st_.voiceNames[key] = recognised;
                st_.saveVoiceNames();
            });
            h->addWidget(guess);
        }
        if (!meta.nameCandidates.isEmpty()) {
            auto* pick = new QToolButton;
            pick->setObjectName(QStringLiteral("candidates"));
            pick->setIcon(QIcon(MeetingPill::symbolPixmap(QStringLiteral("person.crop.circle"), MeetingPill::symbolSide(F::sec()), w_.dim(),
                                             devicePixelRatioF())));
            pick->setIconSize(QSize(int(MeetingPill::symbolSide(F::sec())), int(MeetingPill::symbolSide(F::sec()))));
            pick->setProperty("symbol", QStringLiteral("person.crop.circle"));
            pick->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"
                                               "QToolButton::menu-indicator{image:none;width:0;}"));
            pick->setFixedWidth(22);
            pick->setPopupMode(QToolButton::InstantPopup);
            pick->setEnabled(!st_.busy);
            auto* menu = new QMenu(pick);
            for (const QString& candidate : meta.nameCandidates)
                menu->addAction(candidate, this, [this, key, candidate] {
                    st_.voiceNames[key] = candidate;
                    st_.saveVoiceNames();
                });
            pick->setMenu(menu);
            h->addWidget(pick);
        }
        h->addStretch(1);
        v->addWidget(line);
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(pill(L(QStringLiteral("meetings.names.save"), QStringLiteral("Сохранить")), QStringLiteral("checkmark"),
                            QStringLiteral("saveVoices"),
                            [this] { st_.saveVoiceNames(); }));
    actions->addWidget(rerunItems(row), 1);
    v->addLayout(actions);
    return box;
}

void MeetingsView::transcribe(const Row& row) {
    // A live folder still grows: a transcript of half of it would be taken for the whole.
    if (MeetingsState::refusedWhileLive(row)) return;
    st_.busy = L(QStringLiteral("meetings.busy.transcribe"), QStringLiteral("Расшифровываю…"));
    st_.failures.remove(row.id);
    refresh();
    std::weak_ptr<bool> alive = alive_;
    MeetingsState* st = &st_;
    MeetingRecovery::retranscribeLater(row.folder.url, [alive, st, row](const MeetingTranscriber::Saved& saved) {
        MainQueue::shared().post([alive, st, row, failure = saved ? QString() : saved.failure] {
            if (alive.expired()) return;
            st->busy.reset();
            st->kind.reset();
            if (!failure.isEmpty()) st->failures.insert(row.id, failure);
            st->forgetText(row);
            st->reload();
        });
    });
}

void MeetingsView::open(const Row& row, Kind kind) {
    if (st_.has(row, kind) || !MeetingNotes::cloudAllowed()) {
        st_.kind = kind;
        refresh();
        return;
    }
    // Nothing leaves before the user saw how much would and said yes.
    std::weak_ptr<bool> alive = alive_;
    MeetingNotesOffer::consent(row.folder, kind, [this, alive, row, kind](bool send) {
        if (!alive.expired() && send) sendNow(row, kind);
    });
}

void MeetingsView::sendNow(const Row& row, Kind kind) {
    st_.busy = L(QStringLiteral("meeting.panel.busy.notes"), QStringLiteral("Спрашиваю модель…"));
    st_.failures.remove(row.id);
    refresh();
    std::weak_ptr<bool> alive = alive_;
    MeetingsState* st = &st_;
    QThreadPool::globalInstance()->start([alive, st, row, kind] {
        MeetingNotes::Failure failure;
        const auto written = MeetingNotes::send(row.folder, kind, &failure);
        if (!written)
            logLine(QStringLiteral("⚠ встреча/") + MeetingNotes::rawValue(kind) + QStringLiteral(": ") + failure.description());
        MainQueue::shared().post([alive, st, row, kind, ok = written.has_value(),
                                  error = written ? QString() : failure.description()] {
            if (alive.expired()) return;
            st->busy.reset();
            if (ok) {
                st->forgetText(row);
                st->kind = kind;
                st->reload();
            } else {
                st->failures.insert(row.id, error);
                if (st->changed) st->changed();
            }
        });
    });
}

void MeetingsView::copyShown() {
    const auto url = st_.shownURL();
    if (!url) return;
    const QString text = MeetingStore::readText(*url);
    if (text.isEmpty()) return;
    Pasteboard& board = Pasteboard::general();
    // The program's own copy: it does not become an entry of the clipboard history.
    ClipboardManager::shared().writeInternally([&] {
        board.clearContents();
        PasteboardItem item;
        item.setData(Pasteboard::plainTextType, text.toUtf8());
        board.writeItems({item});
    });
}

void MeetingsView::revealShown() {
    const auto row = st_.current();
    if (!row) return;
    if (Workspace::shared().revealFile(st_.shownURL(), row->folder.url)) return;
    // No file manager answered: the user still learns where the files are.
    logLine(QStringLiteral("⚠ встреча: файловый менеджер не показал ") + row->folder.url);
    AlertModel alert;
    alert.style = AlertModel::Style::warning;
    alert.title = L(QStringLiteral("meetings.reveal.failed"), QStringLiteral("Папку не удалось показать"));
    alert.informative = L(QStringLiteral("meetings.reveal.failed.body"),
                          QStringLiteral("Файловый менеджер не открылся. Папка встречи:\n%@"), {row->folder.url});
    alert.buttons = {L(QStringLiteral("common.ok"), QStringLiteral("Понятно"))};
    AlertPresenter::shared().run(alert);
}

}  // namespace murmelo
