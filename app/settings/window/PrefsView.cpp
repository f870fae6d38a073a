#include "settings/window/PrefsView.h"

#include "base/Localization.h"
#include "platform/MainQueue.h"
#include "platform/Screens.h"
#include "settings/history/PrefsHistoryPage.h"
#include "settings/home/PrefsHomePage.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/application/PrefsAppPage.h"
#include "settings/appearance/PrefsAppearancePage.h"
#include "settings/meetings/PrefsMeetingsPage.h"
#include "settings/controls/PrefsPresenceMap.h"
#include "settings/dictation/PrefsCommandShowcase.h"
#include "settings/dictation/PrefsKeysCard.h"
#include "settings/dictation/PrefsRecognitionCards.h"
#include "settings/dictation/PrefsWordsCards.h"
#include "settings/model/PrefsActions.h"
#include "settings/stats/StatsMethodSheet.h"
#include "settings/stats/StatsShareOptions.h"
#include "stats/MonthlyStats.h"
#include "stats/StatsFormat.h"
#include "ui/AppPalette.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/FocusRing.h"
#include "ui/Symbols.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {

QColor rgbBytes(int r, int g, int b, double a = 1) { return srgb(r / 255.0, g / 255.0, b / 255.0, a); }
QColor alphaFaded(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

void spread(QGradient& g, const QList<QColor>& colours) {
    for (qsizetype i = 0; i < colours.size(); ++i)
        g.setColorAt(colours.size() == 1 ? 0 : double(i) / double(colours.size() - 1), colours[i]);
}

// A radial glow to clear, its centre in unit coordinates of the rectangle.
void glow(QPainter& p, const QRectF& r, QPointF unit, double radius, const QColor& colour) {
    QRadialGradient g(QPointF(r.x() + unit.x() * r.width(), r.y() + unit.y() * r.height()), radius);
    g.setColorAt(0, colour);
    g.setColorAt(1, Qt::transparent);
    p.fillRect(r, g);
}

void paintWindowBackground(QPainter& p, const QRectF& r, bool dark) {
    if (dark) {
        QLinearGradient a(r.topLeft(), r.topRight());
        a.setColorAt(0, rgbBytes(44, 45, 39));
        a.setColorAt(0.27, rgbBytes(42, 45, 47));
        a.setColorAt(0.52, rgbBytes(42, 47, 59));
        a.setColorAt(0.76, rgbBytes(38, 48, 68));
        a.setColorAt(1, rgbBytes(35, 47, 70));
        p.fillRect(r, a);
        QLinearGradient b(r.topLeft(), r.bottomLeft());
        b.setColorAt(0, rgbBytes(4, 8, 13, 0.97));
        b.setColorAt(0.43, rgbBytes(5, 12, 18, 0.87));
        b.setColorAt(0.79, rgbBytes(5, 12, 18, 0.28));
        b.setColorAt(1, rgbBytes(5, 12, 18, 0));
        p.fillRect(r, b);
        return;
    }
    QLinearGradient a(r.topLeft(), r.bottomRight());
    a.setColorAt(0, rgbBytes(215, 225, 229));
    a.setColorAt(0.52, rgbBytes(238, 244, 245));
    a.setColorAt(1, rgbBytes(248, 251, 252));
    p.fillRect(r, a);
    p.fillRect(r, rgbBytes(244, 248, 249, 0.89));
    glow(p, r, {1.0, 1.08}, 420, rgbBytes(76, 157, 204, 0.23));
    glow(p, r, {-0.03, 1.05}, 360, rgbBytes(214, 132, 67, 0.16));
}

// The rail: its background and the logo, drawn under the rows.
class PrefsRail final : public QWidget {
public:
    explicit PrefsRail(QWidget* parent) : QWidget(parent) {}
    QWidget* logo = nullptr;
    Water w;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        QLinearGradient body(r.topLeft(), r.bottomLeft());
        spread(body, w.prefsSidebarBody());
        p.fillRect(r, body);
        glow(p, r, {0.27, 0}, 240, w.prefsSidebarGlow());
        if (logo) paintLogo(p, QRectF(logo->geometry()));
    }

private:
    void paintLogo(QPainter& out, const QRectF& at) {
        const double dpr = devicePixelRatioF(), margin = 30;
        QImage img(((at.size() + QSizeF(2 * margin, 2 * margin)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box(QPointF(margin, margin), at.size());
            p.translate(box.center());
            p.rotate(-12);
            p.translate(-box.center());
            const QPainterPath blob = PrefsOrbBlob::path(box);
            QRadialGradient back(QPointF(box.x() + 0.28 * box.width(), box.y() + 0.30 * box.height()), 13);
            back.setColorAt(0, rgbBytes(165, 241, 236));
            back.setColorAt(0.5, rgbBytes(42, 131, 146));
            back.setColorAt(1, rgbBytes(18, 44, 57));
            p.fillPath(blob, back);
            QRadialGradient front(QPointF(box.x() + 0.65 * box.width(), box.y() + 0.78 * box.height()), 7);
            front.setColorAt(0, rgbBytes(233, 162, 99, 0.92));
            front.setColorAt(1, Qt::transparent);
            p.fillPath(blob, front);
        }
        const QImage shadowed = Blur::withShadow(img, alphaFaded(w.acc(), 0.22), 9, QPointF(0, 4));
        out.drawImage(at.topLeft() - QPointF(margin, margin), shadowed);
    }
};

// The seam over the column's leading edge and the hairline over its top: above the page,
// never taking the pointer.
class PrefsFrameOverlay final : public QWidget {
public:
    explicit PrefsFrameOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    Water w;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const double x = PrefsView::railW;
        QLinearGradient seam(QPointF(x, 0), QPointF(x + 36, 0));
        seam.setColorAt(0, w.prefsSidebarSeam());
        seam.setColorAt(1, Qt::transparent);
        p.fillRect(QRectF(x, 0, 36, height()), seam);
        // The hairline's shadow first, then the line: both only over the page column.
        const QRectF line(x, 0, width() - x, 1);
        QLinearGradient g(line.topLeft(), line.topRight());
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(1.0 / 3, alphaFaded(w.acc(), 0.75));
        g.setColorAt(2.0 / 3, alphaFaded(w.warn(), 0.66));
        g.setColorAt(1, Qt::transparent);
        QLinearGradient shade(line.topLeft(), line.topRight());
        shade.setColorAt(0, Qt::transparent);
        shade.setColorAt(0.5, alphaFaded(w.acc(), 0.18));
        shade.setColorAt(1, Qt::transparent);
        for (int i = 1; i <= 7; ++i) {
            p.setOpacity(double(8 - i) / 8.0 * 0.5);
            p.fillRect(QRectF(x, i, width() - x, 1), shade);
        }
        p.setOpacity(1);
        p.fillRect(line, g);
    }
};

}  // namespace

// ---- statistics entry

PrefsStatsEntry::PrefsStatsEntry(const Water& w, QWidget* parent) : QAbstractButton(parent), w_(w) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(L(QStringLiteral("stats.sidebar.open"), QStringLiteral("Открыть статистику")));
}

void PrefsStatsEntry::setLook(bool homeShown, bool statisticsShown, const QString& savedTime) {
    home_ = homeShown;
    statistics_ = statisticsShown;
    saved_ = savedTime;
    updateGeometry();
    update();
}

QFont PrefsStatsEntry::savedTimeFont() const { return home_ && !statistics_ ? F::name() : F::statsMetric(); }

QSize PrefsStatsEntry::sizeHint() const {
    const double lines = QFontMetricsF(F::bold()).height() * 2 + QFontMetricsF(savedTimeFont()).height() +
                         QFontMetricsF(F::text()).height() + 3 * spacing + 2 * padding;
    const double minimum = PrefsView::statsEntryMinHeight(home_ && !statistics_);
    return {int(PrefsView::railW - 28), int(std::ceil(std::max(lines, minimum)))};
}

void PrefsStatsEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    ContinuousCorners::paint(p, r, radius, statistics_ ? w_.prefsSidebarSelected() : alphaFaded(w_.prefsSidebarHover(), 0.55),
                             statistics_ ? w_.prefsSidebarSelectedLine() : w_.line());
    const QRectF in = r.adjusted(padding, padding, -padding, -padding);
    double y = in.top();
    auto line = [&](const QFont& f, const QColor& c, const QString& text) {
        const double h = QFontMetricsF(f).height();
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(in.left(), y, in.width(), h), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += h + spacing;
        return h;
    };
    const double top = QFontMetricsF(F::bold()).height();
    QFont chart = F::section();
    chart.setWeight(QFont::DemiBold);
    const double side = std::min(top, QFontMetricsF(chart).height());
    Symbols::paint(p, QRectF(in.right() - side, y + (top - side) / 2, side, side), QStringLiteral("chart.bar.fill"), w_.acc());
    line(F::bold(), w_.cap(), L(QStringLiteral("stats.sidebar.month"), QStringLiteral("В этом месяце")));

    // The saved time on one line: shrunk to 72 % before it is cut.
    QFont f = savedTimeFont();
    const double full = QFontMetricsF(f).horizontalAdvance(saved_);
    if (full > in.width() && full > 0) f.setPointSizeF(f.pointSizeF() * std::max(0.72, in.width() / full));
    const double h = QFontMetricsF(savedTimeFont()).height();
    p.setFont(f);
    p.setPen(statistics_ ? w_.acc() : w_.ink());
    p.drawText(QRectF(in.left(), y, in.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(saved_, Qt::ElideRight, in.width()));
    y += h + spacing;
    line(F::text(), w_.cap(), L(QStringLiteral("stats.sidebar.saved"), QStringLiteral("сэкономлено времени")));
    const QString open = L(QStringLiteral("stats.sidebar.open"), QStringLiteral("Открыть статистику"));
    const double openW = QFontMetricsF(F::bold()).horizontalAdvance(open);
    const double arrow = QFontMetricsF(F::bold()).height() * 0.8;
    Symbols::paint(p, QRectF(in.left() + openW + 5, y + (top - arrow) / 2, arrow, arrow), QStringLiteral("arrow.right"),
                   w_.acc());
    line(F::bold(), w_.acc(), open);
}

// ---- the frame's rules

double PrefsView::windowHeight(std::optional<double> visibleHeight) {
    const double term = visibleHeight ? *visibleHeight - 90 : 810;
    return std::min(term, PREFS_WINDOW_HEIGHT);
}

std::optional<double> PrefsView::mainVisibleHeight() {
    const std::vector<ScreenInfo> screens = Screens::shared().screens();
    if (screens.empty()) return std::nullopt;
    return screens.front().visibleFrame.height();
}

PrefsView::PageInsets PrefsView::pageInsets(bool statisticsShown) {
    return statisticsShown ? PageInsets{28, 23, 22, 830} : PageInsets{36, 34, 48, 800};
}

QString PrefsView::pageSubtitle(PrefsTab tab) {
    switch (tab) {
    case PrefsTab::appearance:
        return L(QStringLiteral("prefs.page.appearance.subtitle"), QStringLiteral("Тема окон и вид Ondrix во время записи."));
    case PrefsTab::dictation:
        return L(QStringLiteral("prefs.page.dictation.subtitle"),
                 QStringLiteral("Настройте клавиши для обычной диктовки и голосовых команд."));
    case PrefsTab::history:
        return L(QStringLiteral("prefs.page.history.subtitle"),
                 QStringLiteral("Вернитесь к недавней фразе или скопированному тексту. Выключение истории не удаляет "
                                "сохранённое."));
    case PrefsTab::meetings:
        return L(QStringLiteral("prefs.page.meetings.subtitle"),
                 QStringLiteral("Записывайте разговор, получайте расшифровку и заметки."));
    case PrefsTab::app:
        return L(QStringLiteral("prefs.page.app.subtitle"), QStringLiteral("Как Ondrix работает вместе с macOS."));
    case PrefsTab::home: return {};
    }
    return {};
}

double PrefsView::headerBottom(PrefsTab tab) { return tab == PrefsTab::dictation ? 22 : 14; }

double PrefsView::bodyTop(PrefsTab tab) {
    switch (tab) {
    case PrefsTab::home: return 8;
    case PrefsTab::history:
    case PrefsTab::meetings: return 3;
    case PrefsTab::appearance: return 4;
    case PrefsTab::dictation:
    case PrefsTab::app: return 0;
    }
    return 0;
}

double PrefsView::statsEntryMinHeight(bool homeShown) { return homeShown ? 112 : 150; }

QString PrefsView::sidebarSavedTime() const {
    (void)st.statsRevision();  // read so that every statistics change redraws the entry
    const MonthlyStatsSnapshot snap = MonthlyStats::snapshot(Clock::shared().now());
    return sidebarSavedTime(snap.record.savedSeconds());
}

QString PrefsView::sidebarSavedTime(std::optional<double> savedSeconds) { return savedCompact(savedSeconds); }

void PrefsView::openHomeDestination(PrefsTab tab) {
    st.setShowsStatistics(false);
    st.setTab(tab);
}

Water PrefsView::water() const { return Water{AppPalette::isDark(), true}; }

// ---- the view

PrefsView::PrefsView(PrefsState& state, PrefsActions& controller, QWidget* parent)
    : QWidget(parent), st(state), ctl(controller) {
    setFixedWidth(int(PREFS_WINDOW_WIDTH));
    column_ = new QScrollArea(this);
    column_->setFrameShape(QFrame::NoFrame);
    // The column is no stop of its own for Tab: the controls on it are, and it scrolls to each.
    column_->setFocusPolicy(Qt::NoFocus);
    column_->setWidgetResizable(true);
    column_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column_->setAutoFillBackground(false);
    column_->viewport()->setAutoFillBackground(false);
    column_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    overlay_ = new PrefsFrameOverlay(this);
    buildRail();
    connect(&st, &PrefsState::changed, this, [this](PrefsModelField field) {
        switch (field) {
        case PrefsModelField::tab:
        case PrefsModelField::showsStatistics:
            syncRail();
            if (built_ != pageKey()) rebuildPage();
            break;
        case PrefsModelField::statsRevision: syncRail(); break;
        default: break;
        }
    });
    rebuildPage();
    resize(sizeHint());
    placeChildren();
}

void PrefsView::buildRail() {
    const Water w = water();
    builtDark_ = w.dark;
    auto* rail = new PrefsRail(this);
    rail->w = w;
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(14, 0, 14, 20);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 32, 10, 30);
    header->setSpacing(11);
    auto* logo = new QWidget(rail);
    logo->setFixedSize(28, 28);
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    rail->logo = logo;
    auto* title = new QLabel(L(QStringLiteral("prefs.window.title"), QStringLiteral("Настройки")), rail);
    title->setFont(F::name());
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, OndrixTextPalette{w.dark}.strong());
    title->setPalette(pal);
    header->addWidget(logo);
    header->addWidget(title, 1);
    column->addLayout(header);

    auto* list = new PrefsNavList(rail);
    QVBoxLayout* rows = list->rows();
    rows->setSpacing(8);
    rows_.clear();
    for (PrefsTab tab : PrefsTabs::allCases) {
        auto* row = new PrefsNavRow(tab, !st.showsStatistics() && st.tab() == tab, w, [this, tab] {
            st.setShowsStatistics(false);
            st.setTab(tab);
        }, list);
        rows->addWidget(row);
        rows_.push_back(row);
    }
    column->addWidget(list);
    column->addStretch(1);

    statsEntry_ = new PrefsStatsEntry(w, rail);
    connect(statsEntry_, &QAbstractButton::clicked, this, [this] {
        ctl.activateStatistics();
        st.selectStatistics(Clock::shared().now());
    });
    column->addWidget(statsEntry_);
    column->addSpacing(2);
    rail_ = rail;
    syncRail();
    rail_->setGeometry(0, 0, int(railW), height());
    rail_->show();
    overlay_->raise();
}

void PrefsView::syncRail() {
    for (PrefsNavRow* row : rows_) row->setSelected(!st.showsStatistics() && st.tab() == row->model.tab);
    statsEntry_->setLook(st.tab() == PrefsTab::home, st.showsStatistics(), sidebarSavedTime());
}

PrefsNavRow* PrefsView::railRow(PrefsTab tab) const {
    for (PrefsNavRow* row : rows_)
        if (row->model.tab == tab) return row;
    return nullptr;
}

QWidget* PrefsView::makePageBody(PrefsTab tab) {
    const Water w = water();
    switch (tab) {
    case PrefsTab::home: return new PrefsHomePage({st, ctl, *this, homeDictationPickerOpen, homeCommandPickerOpen, w});
    case PrefsTab::dictation: {
        auto* body = new QWidget;
        auto* cards = new QVBoxLayout(body);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(int(PrefsTabs::bodySpacing(tab)));
        cards->addWidget(new PrefsKeysCard(st, ctl, w, body));
        cards->addWidget(new PrefsReplyInsertGroup(st, ctl, w, body));
        auto* showcase = new PrefsCommandShowcase(w, body);
        showcase->setCommandKeyOn(st.commandKey() != COMMAND_HOTKEY_OFF);
        QObject::connect(&st, &PrefsState::changed, showcase, [this, showcase](PrefsModelField f) {
            if (f == PrefsModelField::commandKey) showcase->setCommandKeyOn(st.commandKey() != COMMAND_HOTKEY_OFF);
        });
        cards->addWidget(showcase);
        cards->addWidget(new PrefsRecognitionCards(st, ctl, w, body));
        cards->addWidget(new PrefsPersonalization(st, ctl, w, body));
        return body;
    }
    case PrefsTab::history:
        return new PrefsHistoryPage(
            st, ctl, {showDictationHistory, showClipboardHistory, dictationHistoryQuery, clipboardHistoryQuery}, w);
    case PrefsTab::meetings: return new PrefsMeetingsPage(st, ctl, showMeetingAudioHelp, w);
    case PrefsTab::app: return new PrefsAppPage(st, ctl, showStayAwakeLimits, w);
    case PrefsTab::appearance: return new PrefsAppearancePage(st, ctl, w);
    }
    return new QWidget;
}

std::pair<PrefsTab, bool> PrefsView::pageKey() const {
    // Under the statistics page the tab may change without a new page.
    return {st.showsStatistics() ? PrefsTab::home : st.tab(), st.showsStatistics()};
}

void PrefsView::rebuildPage() {
    const Water w = water();
    const bool statistics = st.showsStatistics();
    built_ = pageKey();
    const PageInsets insets = pageInsets(statistics);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* frame = new QVBoxLayout(page);
    // The padded block is at most the maximum width, centred in the column.
    const double free = std::max(0.0, (columnW - insets.maxWidth) / 2);
    frame->setContentsMargins(int(free + insets.horizontal), int(insets.top), int(free + insets.horizontal),
                              int(insets.bottom));
    frame->setSpacing(0);
    title_ = nullptr;
    subtitle_ = nullptr;
    body_ = nullptr;
    // The column takes the focus to scroll by the keyboard: it is heard as the page it shows.
    column_->setAccessibleName(statistics ? L(QStringLiteral("prefs.stats.page"), QStringLiteral("Статистика"))
                                          : PrefsTabs::title(st.tab()));
    column_->verticalScrollBar()->setAccessibleName(column_->accessibleName());
    if (statistics) {
        auto* stats = new StatsPrefsView(st, w, statsPageSections(), page);
        stats->setMethodSheet(statsMethodSheet());
        stats->setShareSheet(statsShareSheet());
        frame->addWidget(stats);
        statsPage_ = stats;
    } else {
        statsPage_ = nullptr;
        const PrefsTab tab = st.tab();
        auto* header = new QVBoxLayout;
        header->setSpacing(6);
        header->setContentsMargins(0, 0, 0, int(headerBottom(tab)));
        auto* title = new QLabel(PrefsTabs::title(tab), page);
        QFont tf = F::prefsTitle();
        tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.62);
        title->setFont(tf);
        QPalette tp = title->palette();
        tp.setColor(QPalette::WindowText, OndrixTextPalette{w.dark}.strong());
        title->setPalette(tp);
        header->addWidget(title);
        title_ = title;
        const QString subtitleText = pageSubtitle(tab);
        if (!subtitleText.isEmpty()) {
            auto* subtitle = new QLabel(subtitleText, page);
            subtitle->setFont(F::sec());
            subtitle->setWordWrap(true);
            QPalette sp = subtitle->palette();
            sp.setColor(QPalette::WindowText, w.cap());
            subtitle->setPalette(sp);
            header->addWidget(subtitle);
            subtitle_ = subtitle;
        }
        frame->addLayout(header);
        frame->addSpacing(int(bodyTop(tab)));
        QWidget* body = makePageBody(tab);
        body->setParent(page);
        frame->addWidget(body);
        body_ = body;
    }
    frame->addStretch(1);
    // The old page goes on a later turn: its control may be the one whose action switched.
    if (QWidget* old = column_->takeWidget()) {
        // Kept as a hidden child until then, so that it never outlives the model it reads.
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    if (page_) page_->removeEventFilter(this);
    page_ = page;
    column_->setWidget(page);
    page->installEventFilter(this);
    column_->verticalScrollBar()->setValue(0);
    lastMeasured_ = -1;
    measure();
}

double PrefsView::measuredPageHeight() const {
    if (!page_ || !page_->layout()) return 0;
    QLayout* l = page_->layout();
    return l->hasHeightForWidth() ? l->totalHeightForWidth(int(columnW)) : l->totalSizeHint().height();
}

void PrefsView::measure() {
    const double h = measuredPageHeight();
    if (h == lastMeasured_) return;
    lastMeasured_ = h;
    reportPageHeight(h);
}

void PrefsView::reportPageHeight(double height) {
    QPointer<PrefsView> self(this);
    MainQueue::shared().post([self, height] {
        if (!self) return;
        if (std::abs(height - self->st.pageHeight()) > 0.5) self->st.setPageHeight(height);
    });
}

bool PrefsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) measure();
    return QWidget::eventFilter(watched, event);
}

bool PrefsView::focusNextPrevChild(bool next) {
    if (page_) setReadingTabOrder(column_, page_);
    return QWidget::focusNextPrevChild(next);
}

QSize PrefsView::sizeHint() const {
    return {int(PREFS_WINDOW_WIDTH), int(std::lround(windowHeight(mainVisibleHeight())))};
}

void PrefsView::placeChildren() {
    rail_->setGeometry(0, 0, int(railW), height());
    column_->setGeometry(int(railW), 0, int(columnW), height());
    overlay_->setGeometry(rect());
}

void PrefsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void PrefsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new window theme: the rail and the page are made again in the new palette.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
        AppPalette::isDark() != builtDark_ && rail_) {
        rail_->hide();
        rail_->deleteLater();  // a child: it goes with the view at the latest
        buildRail();
        placeChildren();
        rebuildPage();
        update();
    }
}

void PrefsView::paintEvent(QPaintEvent*) {
    const Water w = water();
    static_cast<PrefsFrameOverlay*>(overlay_)->w = w;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    paintWindowBackground(p, all, w.dark);
    const QRectF col(railW, 0, columnW, height());
    QLinearGradient body(col.topLeft(), col.bottomRight());
    spread(body, w.prefsContentBody());
    p.fillRect(col, body);
    glow(p, col, {0.88, 0.92}, 440, w.prefsContentGlow());
}

}  // namespace murmelo
