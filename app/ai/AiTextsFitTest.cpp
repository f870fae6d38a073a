// Every text of the Quick Actions panel and of the result card can be read whole at the
// desktop's default font size, in Russian and in English: cards grow or wrap, nothing is cut.
#include "ai/QuickActionsFixture.h"
#include "ai/TextFitTestSupport.h"
#include "base/Localization.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

class AiTextsFit : public test::QuickActionsFixture, public ::testing::WithParamInterface<const char*> {
protected:
    AiTextsFit() {
        env.defaults().set(QStringLiteral("AppleLanguages"), QVariantList{QString::fromLatin1(GetParam())});
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
        QuickActionBarMetrics::setTextWidth({});  // the real title font, in this language
    }
    ~AiTextsFit() override {
        CloudResultWindow::shared().close();
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
        QuickActionBarMetrics::setTextWidth({});
    }
    QuickActionSelection selection() {
        QuickActionSelection s;
        s.text = QStringLiteral("превет мир");
        s.targetPID = pid_t(desktop.app("org.kde.kate")->identity.pid);
        s.bundleID = QStringLiteral("org.kde.kate");
        s.appName = QStringLiteral("Kate");
        s.isEditable = true;
        s.anchor = {300, 400};
        return s;
    }
};

TEST_P(AiTextsFit, TheQuickActionsPanelShowsEveryTextWhole) {
    const QString serverSays = QStringLiteral("The server had an error while processing your request. Sorry about that! "
                                              "You can retry your request, or contact us through our help center.");
    struct Row {
        const char* name;
        std::function<void()> show;
    } rows[] = {
        {"bar",
         [&] {
             panel.show(selection(), {QuickActionID::copy, QuickActionID::improve, QuickActionID::translate,
                                      QuickActionID::naturalEnglish, QuickActionID::more});
             panel.expand();
         }},
        {"loading", [&] { panel.showLoading(QuickActionIDs::displayTitle(QuickActionID::naturalEnglish)); }},
        {"selection changed",
         [&] {
             panel.showMessage(L(QStringLiteral("quickActions.selectionChanged"), QStringLiteral("Выделение изменилось")),
                               L(QStringLiteral("quickActions.selectionChanged.detail"),
                                 QStringLiteral("Результат скопирован — вставьте вручную")));
         }},
        {"HTTP 500", [&] { panel.showError(QuickActionAPIError{QuickActionAPIError::Kind::api, 500, serverSays}.errorDescription(), selection()); }},
        {"no key",
         [&] {
             panel.showError(L(QStringLiteral("quickActions.noKey"),
                               QStringLiteral("Для %1$@ добавьте API-ключ OpenAI: меню Ondrix → «AI-сервис и команды»."),
                               {QuickActionIDs::displayTitle(QuickActionID::naturalEnglish)}),
                             selection());
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.show();
        ASSERT_TRUE(panel.window());
        EXPECT_EQ(test::unfitTexts(panel.window()).join(QLatin1Char('\n')).toStdString(), "");
        panel.dismiss();
    }
}

TEST_P(AiTextsFit, TheResultCardShowsEveryTextWhole) {
    CloudResultRequest request;
    request.title = QStringLiteral("Ответ Анне про отчёт и цифры продаж к пятнице");
    request.meta = QStringLiteral("Mousepad · текст окна");
    request.text = QStringLiteral("Хорошо, пришлю цифры в четверг до шести.");
    request.warning = QStringLiteral("Контекст взят из всего окна, а не из выделения — проверьте, на то ли отвечаем. "
                                     "Проверь новые числа: 16:00.");
    request.needsConfirmation = true;
    request.primaryTitle = L(QStringLiteral("result.insert"), QStringLiteral("Вставить"));
    const CloudResultWindow::Snapshot snapshot = CloudResultWindow::shared().snapshotFit(request, true, QSizeF(1280, 776));
    ASSERT_TRUE(snapshot.view);
    EXPECT_EQ(snapshot.view->size(), snapshot.size.toSize());
    EXPECT_EQ(test::unfitTexts(snapshot.view.get()).join(QLatin1Char('\n')).toStdString(), "");
    // The live card takes the same size.
    EXPECT_EQ(CloudResultWindow::shared().liveFit(request, true, QSizeF(1280, 776)), snapshot.size);

    CloudResultWindow::shared().showError(QuickActionAPIError{QuickActionAPIError::Kind::missingKey, 0, {}}.errorDescription(), true);
    EXPECT_EQ(test::unfitTexts(CloudResultWindow::shared().panel()).join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, AiTextsFit, ::testing::Values("ru", "en"));

}  // namespace
