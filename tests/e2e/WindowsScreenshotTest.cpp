// Every page of the introduction and of the settings window drawn in both interface
// languages and both themes: no label's text is cut by its own box or by the box that holds
// it. With MURMELO_SCREENSHOT_DIR set each page is saved there as a PNG for a look (the
// settings pages also whole, past the window's bottom).
#include "Desk.h"
#include "OnboardingPreview.h"
#include "OnboardingSwitches.h"

#include "base/Localization.h"
#include "input/HotkeyDef.h"
#include "layout/LayoutSwitcher.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "polish/PolishSettings.h"
#include "sim/SimInputSources.h"
#include "settings/window/PrefsOwnersTestSupport.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "ui/AppPalette.h"
#include "vocabulary/CorrectorManager.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

struct Look {
    QString language;
    bool dark;
    QString name() const { return language + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")); }
};

const Look kLooks[] = {{QStringLiteral("ru"), false}, {QStringLiteral("ru"), true},
                       {QStringLiteral("en"), false}, {QStringLiteral("en"), true}};

void save(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("MURMELO_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    image.save(dir + u'/' + name + QStringLiteral(".png"));
}

// The width one line of the label's text needs, rich text read as the label lays it out.
double naturalWidth(const QLabel& l, const QString& line) {
    if (l.textFormat() == Qt::RichText || (l.textFormat() == Qt::AutoText && Qt::mightBeRichText(line))) {
        QTextDocument doc;
        doc.setDefaultFont(l.font());
        doc.setDocumentMargin(0);
        doc.setHtml(line);
        return doc.idealWidth();
    }
    return l.fontMetrics().horizontalAdvance(line);
}

// The labels of the window whose text does not fit: wider than the label on one line, taller
// than it when wrapping, or cut by a holder's edge (a scrolling area's viewport cuts nothing:
// its content scrolls).
QStringList clippedTexts(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>()) {
        if (!l->isVisibleTo(&root) || l->text().trimmed().isEmpty() || l->width() <= 0) continue;
        const QRect box = l->contentsRect();
        QString why;
        if (l->wordWrap()) {
            if (l->heightForWidth(l->width()) > l->height() + 1)
                why = QStringLiteral("needs %1 high, has %2").arg(l->heightForWidth(l->width())).arg(l->height());
        } else {
            const QStringList lines = l->text().split(u'\n');
            for (const QString& line : lines)
                if (naturalWidth(*l, line) > box.width() + 1)
                    why = QStringLiteral("needs %1 wide, has %2").arg(naturalWidth(*l, line)).arg(box.width());
            if (why.isEmpty() && lines.size() * l->fontMetrics().lineSpacing() > box.height() + 2)
                why = QStringLiteral("%1 lines in %2 high").arg(lines.size()).arg(box.height());
        }
        if (why.isEmpty()) {
            // Up the holders to the window or a scrolling viewport.
            QRect shown = l->rect();
            for (QWidget* w = l; w && w != &root; w = w->parentWidget()) {
                QWidget* holder = w->parentWidget();
                if (!holder || qobject_cast<QAbstractScrollArea*>(holder->parentWidget())) break;
                shown = QRect(w->mapTo(holder, shown.topLeft()), shown.size()) & holder->rect();
                if (shown.isEmpty()) break;
            }
            if (!shown.isEmpty() && (shown.width() < l->width() - 1 || shown.height() < l->height() - 1))
                why = QStringLiteral("cut to %1x%2 of %3x%4")
                          .arg(shown.width())
                          .arg(shown.height())
                          .arg(l->width())
                          .arg(l->height());
        }
        if (!why.isEmpty()) out << u'"' + l->text().left(60) + QStringLiteral("\": ") + why;
    }
    return out;
}

class WindowsScreenshotTest : public ::testing::Test {
protected:
    WindowsScreenshotTest() {
        resetHotkeyCacheForTesting();
        LayoutSwitcher::install(&switches.engine);
    }
    ~WindowsScreenshotTest() override {
        AppPalette::setDark(false);
        AppPalette::setDrawnTheme(std::nullopt);
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
        resetHotkeyCacheForTesting();
        LayoutSwitcher::install(nullptr);
    }
    void use(const Look& look) {
        Localization::resetForTesting(QStringList{look.language});
        // As the theme picker applies a theme: the settings window and the windows that draw
        // their own colours alike.
        AppPalette::setDark(look.dark);
        AppPalette::setDrawnTheme(look.dark);
    }
    e2e::Desk desk;
    e2e::OnboardingSwitches switches;
};

TEST_F(WindowsScreenshotTest, EveryOnboardingPageInBothLanguagesAndThemesShowsItsTextsWhole) {
    const struct {
        OnboardingStep step;
        const char* name;
    } pages[] = {{OnboardingStep::voice, "voice"},       {OnboardingStep::command, "command"},
                 {OnboardingStep::selection, "selection"}, {OnboardingStep::permissions, "permissions"},
                 {OnboardingStep::ready, "ready"},       {OnboardingStep::layout, "layout"},
                 {OnboardingStep::polish, "polish"}};
    for (const Look& look : kLooks) {
        use(look);
        e2e::OnboardingPreview preview{desk.env.root() + u'/' + look.name()};
        preview.show();
        ASSERT_TRUE(preview.link.window());
        OnboardingWindow& window = *preview.link.window();
        for (const auto& page : pages) {
            SCOPED_TRACE((look.name() + u' ' + QString::fromLatin1(page.name)).toStdString());
            preview.onboarding->state().setStep(page.step);
            QCoreApplication::processEvents();
            const QStringList clipped = clippedTexts(window);
            EXPECT_TRUE(clipped.isEmpty()) << clipped.join(u'\n').toStdString();
            save(window.grab().toImage(), QStringLiteral("onboarding-%1-%2").arg(QLatin1String(page.name), look.name()));
        }
        window.hide();
    }
}

TEST_F(WindowsScreenshotTest, EverySettingsPageInBothLanguagesAndThemesShowsItsTextsWhole) {
    for (const Look& look : kLooks) {
        use(look);
        test::FakeOwners owners;
        // This build's own corrector, as the window shows it.
        owners.correctorMissing = CorrectorManager::shared().unavailableReason();
        PrefsWindow ctl{owners};
        ctl.show(PrefsTab::home);
        ASSERT_TRUE(ctl.window());
        PrefsView& view = *ctl.host();
        const auto shoot = [&](const QString& name) {
            QCoreApplication::processEvents();
            const QStringList clipped = clippedTexts(*ctl.window());
            EXPECT_TRUE(clipped.isEmpty()) << clipped.join(u'\n').toStdString();
            const QString base = QStringLiteral("settings-%1-%2").arg(name, look.name());
            save(ctl.window()->grab().toImage(), base);
            if (QWidget* page = view.page()) save(page->grab().toImage(), base + QStringLiteral("-whole"));
        };
        for (PrefsTab tab : PrefsTabs::allCases) {
            SCOPED_TRACE((look.name() + u' ' + PrefsTabs::name(tab)).toStdString());
            ctl.state().setShowsStatistics(false);
            ctl.state().setTab(tab);
            shoot(PrefsTabs::name(tab));
        }
        SCOPED_TRACE((look.name() + QStringLiteral(" statistics")).toStdString());
        view.statisticsEntry()->click();
        shoot(QStringLiteral("statistics"));
        ctl.window()->hide();
    }
}

}  // namespace
