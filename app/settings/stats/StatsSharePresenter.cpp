#include "settings/stats/StatsSharePresenter.h"

#include "base/Localization.h"
#include "base/Plural.h"
#include "base/Log.h"
#include "base/TransientFiles.h"
#include "input/ClipboardManager.h"
#include "platform/Folders.h"
#include "platform/Service.h"
#include "settings/stats/StatsSections.h"
#include "stats/StatsFormat.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QUrl>
#include <array>

namespace murmelo {
namespace {

QString failedStatus() {
    return L(QStringLiteral("stats.share.save.failed"), QStringLiteral("Не удалось сохранить изображение"));
}

// "В январе": the sentence puts the month in the prepositional case, which the stand-alone
// name is not; other languages take the month name as it is.
QString summaryMonth(const QDateTime& month) {
    static const std::array<const char16_t*, 12> prepositional = {
        u"январе", u"феврале", u"марте",    u"апреле",  u"мае",    u"июне",
        u"июле",   u"августе", u"сентябре", u"октябре", u"ноябре", u"декабре"};
    if (Localization::language() != QLatin1String("ru")) return StatsFormat::monthName(month);
    const int m = month.toLocalTime().date().month();
    return m >= 1 && m <= 12 ? QString::fromUtf16(prepositional[size_t(m - 1)]) : StatsFormat::monthName(month);
}

QString summarySavedTime(std::optional<double> seconds) {
    if (!seconds || !StatsFormat::duration(*seconds))
        return L(QStringLiteral("stats.share.measuring"), QStringLiteral("ещё измеряется"));
    return savedCompact(seconds);
}

// Writes through a temporary file renamed over the target, so that a failed write leaves
// whatever the user had there whole.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

double screenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

namespace StatsSharePresenter {

QString summary(const MonthlyStatsSnapshot& snapshot, Options options) {
    const MonthlyStatsMonth& r = snapshot.record;
    QStringList sentences;
    sentences << L(QStringLiteral("stats.share.summary.result"), QStringLiteral("В %@ Ondrix сэкономила мне %@."),
                   {summaryMonth(snapshot.month), summarySavedTime(r.savedSeconds())});
    sentences << L(QStringLiteral("stats.share.summary.voice"), QStringLiteral("Голосом набрано %1$@ (%2$@)."),
                   {Plural::format(r.dictatedWords, QStringLiteral("stats.count.words"), QStringLiteral("%@ слово"),
                                   QStringLiteral("%@ слова"), QStringLiteral("%@ слов"), {StatsFormat::number(r.dictatedWords)}),
                    StatsSections::characterCount(r.dictatedCharacters)});
    if (const qint64 n = r.correctionsTotal(); n > 0)
        sentences << Plural::format(n, QStringLiteral("stats.share.summary.corrections"),
                                    QStringLiteral("%@ правку не пришлось вносить вручную."),
                                    QStringLiteral("%@ правки не пришлось вносить вручную."),
                                    QStringLiteral("%@ правок не пришлось вносить вручную."), {StatsFormat::number(n)});
    if (r.layoutCorrections >= 1)
        sentences << Plural::format(r.layoutCorrections, QStringLiteral("stats.share.summary.layout"),
                                    QStringLiteral("%@ раз Ondrix исправила раскладку."),
                                    QStringLiteral("%@ раза Ondrix исправила раскладку."),
                                    QStringLiteral("%@ раз Ondrix исправила раскладку."), {StatsFormat::number(r.layoutCorrections)});
    if (const auto cpm = r.typingCharactersPerMinute(); options.includeSpeed && cpm)
        sentences << Plural::format(*cpm, QStringLiteral("stats.share.summary.speed"),
                                    QStringLiteral("Мой темп печати — %@ знак в минуту."),
                                    QStringLiteral("Мой темп печати — %@ знака в минуту."),
                                    QStringLiteral("Мой темп печати — %@ знаков в минуту."), {StatsFormat::number(*cpm)});
    sentences << L(QStringLiteral("stats.share.summary.product"),
                   QStringLiteral("Ondrix — помощник для работы с текстом на Mac: печатает под диктовку, исправляет "
                                  "текст и раскладку, помогает с быстрыми ответами на письма и сообщения."));
    return sentences.join(u' ');
}

QImage image(const MonthlyStatsSnapshot& snapshot, Options options) {
    const double scale = screenScale();
    QImage out(QSize(int(std::lround(StatsShareArtwork::width * scale)), int(std::lround(StatsShareArtwork::height * scale))),
               QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintShareCard(p, statsShareArtwork(snapshot, options));
    p.end();
    return out;
}

QByteArray png(const MonthlyStatsSnapshot& snapshot, Options options) {
    const QImage card = image(snapshot, options);
    if (card.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!card.save(&buffer, "PNG")) return {};
    return bytes;
}

QString proposedFileName(const QDateTime& month) {
    return QStringLiteral("Ondrix-") + StatsFormat::month(month) + QStringLiteral(".png");
}

void copy(const MonthlyStatsSnapshot& snapshot, Options options) {
    PasteboardItem item;
    item.setData(Pasteboard::plainTextType, summary(snapshot, options).toUtf8());
    ClipboardManager::shared().copyForUser({item});
}

QString save(const MonthlyStatsSnapshot& snapshot, Options options) {
    const QByteArray bytes = png(snapshot, options);
    if (bytes.isEmpty()) return failedStatus();
    const std::optional<QString> path = StatsShareDesktop::shared().chooseSaveFile(proposedFileName(snapshot.month));
    if (!path || path->isEmpty()) return {};
    if (!writeWhole(*path, bytes)) return failedStatus();
    return L(QStringLiteral("stats.share.savedImage"), QStringLiteral("Изображение сохранено"));
}

void share(const MonthlyStatsSnapshot& snapshot, Options options) {
    const QImage card = image(snapshot, options);
    if (card.isNull()) return;
    StatsShareDesktop::shared().share(card, summary(snapshot, options), proposedFileName(snapshot.month));
}

}  // namespace StatsSharePresenter

// --- The desktop's side ------------------------------------------------------------------

std::optional<QString> StatsShareDesktop::chooseSaveFile(const QString& proposedName) {
    // The desktop's own chooser (the portal's, where one runs) when Qt has one.
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PNG (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setDirectory(Folders::home());
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

bool StatsShareDesktop::startProgram(const QString& program, const QStringList& arguments) {
    if (QProcess::startDetached(program, arguments)) return true;
    logLine(QStringLiteral("поделиться: не удалось запустить ") + program);
    return false;
}

bool StatsShareDesktop::openFile(const QString& path) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
    logLine(QStringLiteral("поделиться: нечем открыть изображение"));
    return false;
}

std::vector<StatsShareDesktop::MenuEntry> StatsShareDesktop::menuEntries(const QImage& image, const QString& summary,
                                                                         const QString& fileName) {
    // Mail programs and image viewers need a file: the card is written to a private
    // temporary folder when the line is chosen.
    auto written = [image, fileName]() -> std::optional<QString> {
        // This copy's own transient folder: one another user made in the shared temporary
        // folder is never written into.
        const QString folder = TransientFiles::ownFolder(QStringLiteral("ondrix-share"));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const QString path = Folders::join(folder, fileName);
        if (!folder.isEmpty() && image.save(&buffer, "PNG") && writeWhole(path, bytes))
            return std::optional<QString>(path);
        logLine(QStringLiteral("поделиться: не удалось записать ") + path);
        return std::nullopt;
    };
    std::vector<MenuEntry> entries;
    entries.push_back({L(QStringLiteral("stats.share.menu.copy"), QStringLiteral("Скопировать изображение и текст")),
                       [image, summary] {
                           QByteArray bytes;
                           QBuffer buffer(&bytes);
                           buffer.open(QIODevice::WriteOnly);
                           PasteboardItem item;
                           item.setData(Pasteboard::plainTextType, summary.toUtf8());
                           if (image.save(&buffer, "PNG")) item.setData(QStringLiteral("image/png"), bytes);
                           ClipboardManager::shared().copyForUser({item});
                       }});
    entries.push_back({L(QStringLiteral("stats.share.menu.email"), QStringLiteral("Отправить по почте…")),
                       [this, written, summary] {
                           if (const auto path = written())
                               startProgram(QStringLiteral("xdg-email"),
                                            {QStringLiteral("--body"), summary, QStringLiteral("--attach"), *path});
                       }});
    entries.push_back({L(QStringLiteral("stats.share.menu.open"), QStringLiteral("Открыть изображение")),
                       [this, written] {
                           if (const auto path = written()) openFile(*path);
                       }});
    return entries;
}

void StatsShareDesktop::share(const QImage& image, const QString& summary, const QString& fileName) {
    // Stands on the window under the sheet, which closes right after this.
    QWidget* anchor = QApplication::activeWindow();
    if (anchor && qobject_cast<QDialog*>(anchor) && anchor->parentWidget()) anchor = anchor->parentWidget()->window();
    if (!anchor) return;
    auto* menu = new QMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (MenuEntry& entry : menuEntries(image, summary, fileName))
        QObject::connect(menu->addAction(entry.title), &QAction::triggered, menu, std::move(entry.act));
    menu->popup(anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height())));
}

StatsShareDesktop& StatsShareDesktop::shared() { return sharedService<StatsShareDesktop>(); }

}  // namespace murmelo
