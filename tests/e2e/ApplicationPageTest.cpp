// The application page as the user reaches it from the status menu: the interface language
// picked there is the one the program's next start speaks.

#include "Desk.h"

#include "base/AppLanguage.h"
#include "base/Defaults.h"
#include "base/Localization.h"
#include "keepawake/StayAwake.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/application/PrefsAppPage.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::e2e;

namespace {

// The home settings read the layout switch from its engine, which the shell makes at start.
struct SwitcherInstalled {
    SwitcherInstalled() { LayoutSwitcher::install(&engine); }
    ~SwitcherInstalled() { LayoutSwitcher::install(nullptr); }
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
};

QString menuHeader(const QList<MenuEntry>& menu) {
    for (const MenuEntry& e : menu)
        if (e.name == QLatin1String("header")) return e.title;
    return {};
}

}  // namespace

TEST(ApplicationPage, TheLanguagePickedIsTheNextStartsLanguage) {
    // The settings file outlives the first run's desk.
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("defaults.json"));
    {
        Desk desk;
        Defaults file(path);
        ScopedService<Defaults> fileScope(file);
        StayAwake::resetForTesting();
        SwitcherInstalled switcher;
        LivePrefsOwners owners;
        PrefsWindow prefs(owners);
        ScopedService<PrefsWindow> prefsScope(prefs);
        EXPECT_TRUE(menuHeader(desk.openMenu()).contains(QStringLiteral("диктовка")));
        ASSERT_TRUE(desk.choose(QStringLiteral("openPrefs")));
        prefs.show(PrefsTab::app);
        auto* page = dynamic_cast<PrefsAppPage*>(prefs.host()->pageBody());
        ASSERT_TRUE(page);

        // The user opens the language picker and chooses English.
        QMenu* menu = page->languagePicker()->buildMenu();
        QAction* english = nullptr;
        QStringList marked;
        for (QAction* a : menu->actions()) {
            if (a->text() == QLatin1String("English")) english = a;
            if (a->isChecked()) marked << a->text();
        }
        ASSERT_TRUE(english && english->isEnabled());
        // The menu marks the language in use, and only that one.
        EXPECT_EQ(marked, QStringList{page->languagePicker()->currentTitle()});
        english->trigger();
        EXPECT_EQ(file.stringValue(QString::fromLatin1(AppLanguage::key)), QStringLiteral("en"));
        EXPECT_TRUE(desk.logHas(QStringLiteral("язык интерфейса: en, нужен перезапуск")));
        EXPECT_TRUE(page->restartNoteShown());
        // This run keeps its texts until it starts again.
        EXPECT_TRUE(menuHeader(desk.openMenu()).contains(QStringLiteral("диктовка")));
        prefs.window()->close();
        StayAwake::resetForTesting();
    }
    // The program starts again on the same settings.
    Desk desk;
    Defaults file(path);
    ScopedService<Defaults> fileScope(file);
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    EXPECT_EQ(Localization::language(), QStringLiteral("en"));
    const QString header = menuHeader(desk.openMenu());
    EXPECT_TRUE(header.contains(QStringLiteral("dictation"))) << header.toStdString();
    EXPECT_FALSE(header.contains(QStringLiteral("диктовка"))) << header.toStdString();
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
}
