#include "settings/model/SettingsSeam.h"

#include "base/Log.h"
#include "settings/model/Appearance.h"
#include "settings/window/PrefsWindow.h"

namespace murmelo {

SettingsSeam::SettingsSeam() {
    appearanceApply = [] { Appearance::apply(); };
    appearanceCurrent = [] { return AppAppearances::rawValue(Appearance::current()); };
    prefsWindowShow = [](const QString& tab) {
        const auto page = PrefsTabs::fromName(tab);
        if (!page) logLine(QStringLiteral("настройки: неизвестная страница «") + tab + QStringLiteral("» — открываю основную"));
        PrefsWindow::shared().show(page.value_or(PrefsTab::home));
    };
    modelDownloadProgress = [](const QString& id, double fraction, qint64 written, qint64 expected) {
        PrefsWindow::shared().downloadProgress(id, fraction, written, expected);
    };
}

}  // namespace murmelo
