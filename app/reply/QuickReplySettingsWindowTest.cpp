#include "reply/QuickReplySettingsWindow.h"

#include "ScopedEnv.h"
#include "TestFiles.h"
#include "ai/AiKeyFixture.h"
#include "ai/TextFitTestSupport.h"
#include "UnnamedControls.h"
#include "base/Localization.h"
#include "input/HotkeyDef.h"
#include "reply/ScreenReplyCoordinator.h"

#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QAccessible>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace murmelo;
using Model = QuickReplySettingsModel;

namespace {

const char* SERVICE = "com.local.murmelo.openai";
const char* ACCOUNT = "api-key";

class QuickReplySettings : public test::AiKeyFixture {
protected:
    test::ScopedEnv noAgentOnPath{"PATH", QByteArray("/nonexistent")};
    test::ScopedEnv agentProgram{"ONDRIX_CODEX_EXECUTABLE", std::nullopt};

    void installAgent() {
        const QString path = env.root() + QStringLiteral("/codex");
        test::writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("ONDRIX_CODEX_EXECUTABLE", path.toUtf8());
    }
    void bundle(const QByteArray& key) {
        test::writeFile(env.root() + "/bundled-key.txt", key);
        BundledKey::resetForTesting(env.root() + "/bundled-key.txt");
        OpenAIKeychain::shared().reloadForTesting();
    }
    std::optional<QString> stored() const {
        const auto item = keys.item(SERVICE, ACCOUNT);
        return item ? std::optional<QString>(QString::fromUtf8(item->secret)) : std::nullopt;
    }
};

TEST_F(QuickReplySettings, RefreshShowsTheRouteAndWhereTheKeyComesFrom) {
    struct Row {
        const char* name;
        std::optional<ScreenCommandRoute> route;  // none: never chosen
        bool agent;
        std::optional<QByteArray> personal, bundled;
        int index;
        QString routeStatus;
        QString keyStatus;
        Model::Tone tone;
    };
    const QString cloud = QStringLiteral("Команды идут в облако OpenAI с API-ключом ниже.");
    const Row rows[] = {
        {"never chosen, no key", std::nullopt, false, std::nullopt, std::nullopt, Model::cloudIndex, cloud,
         QStringLiteral("API-ключ не настроен"), Model::Tone::secondary},
        {"cloud, build key", ScreenCommandRoute::currentCloud, false, std::nullopt, QByteArray("sk-bundled-0123456789"),
         Model::cloudIndex, cloud, QStringLiteral("Работает ключ, вшитый в эту сборку. Свой ключ его заменит"),
         Model::Tone::orange},
        {"agent found, own key", ScreenCommandRoute::personalCodex, true, QByteArray("sk-own-0123456789abc"),
         QByteArray("sk-bundled-0123456789"), Model::agentIndex,
         QStringLiteral("Codex найден. Ondrix использует твою авторизацию в Codex или ChatGPT."),
         QStringLiteral("API-ключ сохранён в системном хранилище ключей (Secret Service) ✓"), Model::Tone::green},
        {"agent missing", ScreenCommandRoute::personalCodex, false, std::nullopt, std::nullopt, Model::agentIndex,
         QStringLiteral("Codex не найден на этом компьютере."), QStringLiteral("API-ключ не настроен"), Model::Tone::secondary},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.route) ScreenCommandRoutes::setCurrent(*r.route);
        else env.defaults().remove(ScreenCommandRoutes::defaultsKey);
        if (r.agent) installAgent();
        else qunsetenv("ONDRIX_CODEX_EXECUTABLE");
        keys.remove(SERVICE, ACCOUNT);
        if (r.personal) keys.write(SERVICE, ACCOUNT, "label", *r.personal);
        bundle(r.bundled.value_or(QByteArray()));

        Model m;
        m.keyField = QStringLiteral("typed");
        m.refresh();
        EXPECT_EQ(m.keyField, QString());
        EXPECT_EQ(m.routeIndex, r.index);
        EXPECT_EQ(m.keyControlsEnabled, r.index == Model::cloudIndex);
        EXPECT_EQ(m.routeStatus, r.routeStatus);
        EXPECT_EQ(m.keyStatus, r.keyStatus);
        EXPECT_EQ(m.keyTone, r.tone);
    }
}

// The help tells what the switch does as it stands by default (replies go in at once) and names
// the switch by its own words, in either language.
TEST_F(QuickReplySettings, TheHelpNamesTheAutoInsertSwitchByItsOwnTitle) {
    for (const char* language : {"ru", "en"}) {
        Localization::resetForTesting(QStringList{QString::fromLatin1(language)});
        const QString help = Model::helpText(QStringLiteral("Alt"));
        EXPECT_TRUE(help.contains(QStringLiteral("«") + Model::autoInsertTitle() + QStringLiteral("»")) ||
                    help.contains(QStringLiteral("“") + Model::autoInsertTitle() + QStringLiteral("”")))
            << language << ": " << help.toStdString();
        EXPECT_FALSE(help.contains(QStringLiteral("%2"))) << language;
        // With the command key off there is no key to hold: the help says where to choose one
        // rather than "hold off".
        const QString off = Model::helpText(std::nullopt);
        for (const QString& verb : {QStringLiteral("удерживайте "), QStringLiteral("hold ")})
            EXPECT_FALSE(off.contains(verb + hotkeyTitle(std::nullopt))) << language << ": " << off.toStdString();
        EXPECT_TRUE(off.contains(Model::autoInsertTitle())) << language;
        EXPECT_FALSE(off.contains(QLatin1Char('%'))) << language;
    }
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
}

TEST_F(QuickReplySettings, PickingARouteStoresItAndGreysTheKeyOut) {
    Model m;
    m.refresh();
    m.pickRoute(Model::agentIndex);
    EXPECT_EQ(env.defaults().stringValue(ScreenCommandRoutes::defaultsKey), QStringLiteral("personal_codex"));
    EXPECT_FALSE(m.keyControlsEnabled);
    EXPECT_EQ(m.routeStatus, QStringLiteral("Codex не найден на этом компьютере."));
    EXPECT_TRUE(env.logContains(QStringLiteral("Screen command route: personal_codex")));
    m.pickRoute(Model::cloudIndex);
    EXPECT_EQ(ScreenCommandRoutes::current(), ScreenCommandRoute::currentCloud);
    EXPECT_TRUE(m.keyControlsEnabled);
    EXPECT_TRUE(env.logContains(QStringLiteral("Screen command route: current_cloud")));
}

TEST_F(QuickReplySettings, SaveStoresOnlyAKeyLongerThanNineteenCharacters) {
    const QString twenty = QStringLiteral("sk-0123456789abcdefg");
    ASSERT_EQ(twenty.size(), 20);
    struct Row {
        const char* name;
        QString typed;
        bool storeRefuses;
        std::optional<QString> stored;  // after the save, over "sk-old-key-0123456789"
        QString field;
        QString status;
        Model::Tone tone;
    };
    const QString old = QStringLiteral("sk-old-key-0123456789");
    const QString failed = QStringLiteral("Не удалось сохранить ключ");
    const QString saved = QStringLiteral("API-ключ сохранён в системном хранилище ключей (Secret Service) ✓");
    const Row rows[] = {
        {"empty keeps the old key", QStringLiteral("  \n"), false, old, QString(), saved, Model::Tone::green},
        {"nineteen fail", twenty.left(19), false, old, twenty.left(19), failed, Model::Tone::red},
        {"twenty after trimming", QStringLiteral(" ") + twenty + QStringLiteral("\n"), false, twenty, QString(), saved,
         Model::Tone::green},
        {"the store refuses", twenty, true, old, twenty, failed, Model::Tone::red},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        keys.write(SERVICE, ACCOUNT, "label", old.toUtf8());
        OpenAIKeychain::shared().reloadForTesting();
        keys.failWrites(r.storeRefuses ? KeyStore::FAILED : KeyStore::OK);
        const qsizetype lines = env.logText().count(QStringLiteral("Quick Reply: настройки сохранены"));
        Model m;
        m.refresh();
        m.keyField = r.typed;
        m.save();
        keys.failWrites(KeyStore::OK);
        EXPECT_EQ(stored(), r.stored);
        EXPECT_EQ(m.keyField, r.field);
        EXPECT_EQ(m.keyStatus, r.status);
        EXPECT_EQ(m.keyTone, r.tone);
        EXPECT_EQ(env.logText().count(QStringLiteral("Quick Reply: настройки сохранены")) > lines, r.tone == Model::Tone::green);
    }
}

TEST_F(QuickReplySettings, RemoveDeletesTheStoredKey) {
    storePersonal(QStringLiteral("sk-old-key-0123456789"));
    Model m;
    m.refresh();
    ASSERT_EQ(m.keyTone, Model::Tone::green);
    m.removeKey();
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(m.keyStatus, QStringLiteral("API-ключ не настроен"));
    EXPECT_TRUE(env.logContains(QStringLiteral("Quick Reply: API-ключ удалён из Keychain")));
}

// Opened before the key store has answered, the window says it is still checking, keeps what
// the user types meanwhile, and shows the stored key when the answer comes.
TEST_F(QuickReplySettings, AWindowOpenedBeforeTheStoreAnswersSaysSoUntilItDoes) {
    keys.write(SERVICE, ACCOUNT, "label", "sk-own-0123456789abc");
    OpenAIKeychain::shared().invalidateCache();
    keys.closeGate();
    QuickReplySettingsWindow& window = QuickReplySettingsWindow::shared();
    window.forgetWindowForTesting();
    window.show();
    EXPECT_TRUE(window.model().keyStatus.contains(QStringLiteral("ещё не ответила"))) << window.model().keyStatus.toStdString();
    EXPECT_EQ(window.model().keyTone, Model::Tone::orange);
    auto* field = window.window()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("typed meanwhile"));

    keys.openGate();
    EXPECT_TRUE(env.waitFor([&] { return window.model().keyTone == Model::Tone::green; }, 10000));
    EXPECT_EQ(window.model().keyStatus, QStringLiteral("API-ключ сохранён в системном хранилище ключей (Secret Service) ✓"));
    EXPECT_EQ(field->text(), QStringLiteral("typed meanwhile"));
    window.forgetWindowForTesting();
}

// Escape closes the window, also while the key field has the focus, which does not use it.
TEST_F(QuickReplySettings, EscapeClosesTheWindow) {
    QuickReplySettingsWindow& window = QuickReplySettingsWindow::shared();
    window.forgetWindowForTesting();
    for (const bool fromField : {false, true}) {
        window.show();
        ASSERT_TRUE(window.isVisible());
        QWidget* target = fromField ? static_cast<QWidget*>(window.window()->findChild<QLineEdit*>()) : window.window();
        ASSERT_TRUE(target);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &escape);
        EXPECT_FALSE(window.isVisible()) << (fromField ? "from the key field" : "from the window");
    }
    window.forgetWindowForTesting();
}

// "Ondrix - команды" in both languages, with the longest statuses it shows: every text whole.
class QuickReplySettingsFit : public QuickReplySettings, public ::testing::WithParamInterface<const char*> {
protected:
    QuickReplySettingsFit() {
        env.defaults().set(QStringLiteral("AppleLanguages"), QVariantList{QString::fromLatin1(GetParam())});
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
        QuickReplySettingsWindow::shared().forgetWindowForTesting();
    }
    ~QuickReplySettingsFit() override {
        QuickReplySettingsWindow::shared().forgetWindowForTesting();
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    }
};

TEST_P(QuickReplySettingsFit, EveryTextOfTheWindowIsReadWhole) {
    struct Row {
        const char* name;
        std::function<void()> setUp;
    } rows[] = {
        {"key saved", [&] { storePersonal(QStringLiteral("sk-own-0123456789abc")); }},
        {"no key store",
         [&] {
             keys.remove(SERVICE, ACCOUNT);
             keys.failReads(KeyStore::NO_SERVICE);
             OpenAIKeychain::shared().reloadForTesting();
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.setUp();
        QuickReplySettingsWindow::shared().show();
        QWidget* window = QuickReplySettingsWindow::shared().window();
        ASSERT_TRUE(window);
        EXPECT_EQ(test::unfitTexts(window).join(QLatin1Char('\n')).toStdString(), "");
        // A screen reader names every control; in English it reads no Russian.
        EXPECT_EQ(test::unnamedControls(window), QStringList());
        if (QString::fromLatin1(GetParam()) == QLatin1String("en")) {
            QStringList russian;
            QList<QWidget*> all = window->findChildren<QWidget*>();
            all.prepend(window);
            for (QWidget* w : all) {
                QAccessibleInterface* a = w->isVisibleTo(window) ? QAccessible::queryAccessibleInterface(w) : nullptr;
                if (!a) continue;
                for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
                    if (a->text(t).contains(QRegularExpression(QStringLiteral("[а-яА-ЯёЁ]")))) russian << a->text(t);
            }
            EXPECT_EQ(russian, QStringList());
        }
        keys.failReads(KeyStore::OK);
    }
    // With no key store the window says what is missing and how to get it.
    EXPECT_TRUE(QuickReplySettingsWindow::shared().model().keyStatus.contains(QStringLiteral("gnome-keyring")));
}

INSTANTIATE_TEST_SUITE_P(Languages, QuickReplySettingsFit, ::testing::Values("ru", "en"));

}  // namespace
