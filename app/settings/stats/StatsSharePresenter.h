#pragma once
#include "settings/stats/StatsShareCard.h"
#include "stats/MonthlyStatsSnapshot.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace murmelo {

// What the share sheet does with a month: the summary message, the card as an image, and
// both handed to the clipboard, a PNG file the user chooses, or the desktop's sharing. Holds
// no state; every operation starts from the snapshot. Main thread only.
namespace StatsSharePresenter {

// The one-paragraph message that goes with the card.
QString summary(const MonthlyStatsSnapshot& snapshot, Options options);
// The card at 1200 × 800 points, in pixels of the screen's scale (the image carries that
// ratio); a null image when none could be made.
QImage image(const MonthlyStatsSnapshot& snapshot, Options options);
// The card image as PNG bytes; empty when it could not be made.
QByteArray png(const MonthlyStatsSnapshot& snapshot, Options options);
// "Ondrix-январь 2025.png".
QString proposedFileName(const QDateTime& month);
// Clears the clipboard and puts the summary on it as plain text.
void copy(const MonthlyStatsSnapshot& snapshot, Options options);
// Asks where to save and writes the card there as PNG. The status for the sheet:
// "Изображение сохранено", "Не удалось сохранить изображение", or empty when cancelled.
QString save(const MonthlyStatsSnapshot& snapshot, Options options);
// Hands card and summary to the desktop's sharing; nothing when there is no image.
void share(const MonthlyStatsSnapshot& snapshot, Options options);

}  // namespace StatsSharePresenter

// The desktop's side of sharing. Linux has no system sharing picker: "Поделиться…" opens a
// small menu of what this desktop can do with the card and the message. The application asks
// the desktop (its file chooser, that menu); tests install their own and answer for the user.
class StatsShareDesktop {
public:
    virtual ~StatsShareDesktop() = default;

    // The file to write, with `proposedName` offered in the user's home folder; PNG only.
    // Nothing when the user cancels.
    virtual std::optional<QString> chooseSaveFile(const QString& proposedName);
    // Offers image and summary; returns at once.
    virtual void share(const QImage& image, const QString& summary, const QString& fileName);
    // Starts a helper program with its own argument list, not waiting for it.
    virtual bool startProgram(const QString& program, const QStringList& arguments);
    // Opens a file with the desktop's default application.
    virtual bool openFile(const QString& path);

    // The lines of the share menu, in order.
    struct MenuEntry {
        QString title;
        std::function<void()> act;
    };
    std::vector<MenuEntry> menuEntries(const QImage& image, const QString& summary, const QString& fileName);

    static StatsShareDesktop& shared();
};

}  // namespace murmelo
