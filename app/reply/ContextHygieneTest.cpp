#include "reply/ContextHygiene.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

QString repeated(QChar c, int n) { return QString(n, c); }

}  // namespace

// Every pattern and the card pattern compile: one that did not would silently let its
// secrets through.
TEST(ContextHygiene, EveryPatternCompiles) {
    EXPECT_EQ(ContextHygiene::compiled().size(), 9);
    EXPECT_TRUE(ContextHygiene::cardPattern().isValid());
}

TEST(ContextHygiene, SecretsBecomeOneMarkEachAndAreCounted) {
    const QString openAI = "sk-proj" + repeated('A', 12) + "_x-" + repeated('9', 10);
    const QString pem = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUA\n"
                        "AAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gt\n-----END OPENSSH PRIVATE KEY-----";
    const QString pkcs8 = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----";
    struct Case {
        const char* name;
        QString text;
        QString expected;
        int count;
    };
    const Case cases[] = {
        {"nothing secret", "Встреча в 15:00, комната 4, телефон 8 800 555 35 35.",
         "Встреча в 15:00, комната 4, телефон 8 800 555 35 35.", 0},
        {"cloud key", "ключ " + openAI + " в конфиге", "ключ [скрыто] в конфиге", 1},
        {"github token", "token: ghp_" + repeated('a', 36), "token: [скрыто]", 1},
        {"aws key id", "AKIAIOSFODNN7EXAMPLE.", "[скрыто].", 1},
        {"slack token", "xoxb-1234567890-abcdefGHIJ end", "[скрыто] end", 1},
        {"google key", "key=AIza" + repeated('B', 30) + "_-9zZ ok", "key=[скрыто] ok", 1},
        {"web token", "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.SflKxwRJSMeKKF2QT4fw",
         "jwt [скрыто]", 1},
        {"bearer", "Authorization: Bearer abcdefghij.KLMNOPQRST~uvw", "Authorization: [скрыто]", 1},
        {"russian password", "пароль: qwerty123", "[скрыто]", 1},
        {"capitalised password with equals", "Password=hunter2 и дальше", "[скрыто] и дальше", 1},
        {"private key of many lines", "до\n" + pem + "\nпосле", "до\n[скрыто]\nпосле", 1},
        {"two private keys", pem + "\n\n" + pkcs8, "[скрыто]\n\n[скрыто]", 2},
        {"two tokens of one kind", "ghp_" + repeated('a', 20) + " и gho_" + repeated('b', 24),
         "[скрыто] и [скрыто]", 2},
        // The key goes first; what is left after "Bearer" is no longer a token.
        {"bearer with a cloud key", "Authorization: Bearer " + openAI, "Authorization: Bearer [скрыто]", 1},
        {"cloud key too short", "sk-" + repeated('a', 19), "sk-" + repeated('a', 19), 0},
        {"card in groups of four", "карта 4111 1111 1111 1111, срок 12/29", "карта [скрыто], срок 12/29", 1},
        {"card with hyphens", "4111-1111-1111-1111", "[скрыто]", 1},
        {"card failing the check", "карта 4111 1111 1111 1112", "карта 4111 1111 1111 1112", 0},
        {"twelve digits", "счёт 123456789012", "счёт 123456789012", 0},
        // The separator after a card's last digit stays with the text around it.
        {"two cards, text between kept", "4111 1111 1111 1111 и 5500 0000 0000 0004 всё",
         "[скрыто] и [скрыто] всё", 2},
        {"cloud key and card", "sk-" + repeated('Q', 40) + " / 5500000000000004", "[скрыто] / [скрыто]", 2},
    };
    for (const Case& c : cases) {
        const auto r = ContextHygiene::redactSecrets(c.text);
        EXPECT_EQ(r.text.toStdString(), c.expected.toStdString()) << c.name;
        EXPECT_EQ(r.redacted, c.count) << c.name;
    }
}

TEST(ContextHygiene, LuhnCountsOnlyThirteenToNineteenDigits) {
    struct Case {
        const char* name;
        QString text;
        bool valid;
    };
    const Case cases[] = {
        {"visa test number", "4111 1111 1111 1111", true},
        {"one digit changed", "4111 1111 1111 1121", false},
        {"thirteen digits", "4222222222222", true},
        {"twelve digits that pass", "000000000000", false},
        {"twenty zeros", QString(20, '0'), false},
        {"nineteen zeros", QString(19, '0'), true},
        {"arabic-indic digits", QString::fromUtf8("٤١١١١١١١١١١١١١١١"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(ContextHygiene::isLuhnValid(c.text), c.valid) << c.name;
}
