#include "meetings/MeetingConsent.h"

#include "base/Defaults.h"
#include "base/Localization.h"
#include "input/ClipboardManager.h"
#include "platform/Pasteboard.h"
#include "platform/Service.h"

#include <QMessageBox>
#include <QPushButton>

namespace murmelo::MeetingConsent {

namespace {

int showDialog(const ConsentAlert& alert) {
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i)
        buttons << box.addButton(alert.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (!buttons.isEmpty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    // A program without a window in front: the warning must come forward by itself.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

}  // namespace

QStringList ALL_PARTY_STATES() {
    // Shown in the interface language, like the sentences around them.
    return {
        L(QStringLiteral("meeting.consent.state.california"), QStringLiteral("Калифорния")),
        L(QStringLiteral("meeting.consent.state.connecticut"), QStringLiteral("Коннектикут")),
        L(QStringLiteral("meeting.consent.state.delaware"), QStringLiteral("Делавэр")),
        L(QStringLiteral("meeting.consent.state.florida"), QStringLiteral("Флорида")),
        L(QStringLiteral("meeting.consent.state.illinois"), QStringLiteral("Иллинойс")),
        L(QStringLiteral("meeting.consent.state.maryland"), QStringLiteral("Мэриленд")),
        L(QStringLiteral("meeting.consent.state.massachusetts"), QStringLiteral("Массачусетс")),
        L(QStringLiteral("meeting.consent.state.montana"), QStringLiteral("Монтана")),
        L(QStringLiteral("meeting.consent.state.newHampshire"), QStringLiteral("Нью-Гэмпшир")),
        L(QStringLiteral("meeting.consent.state.oregon"), QStringLiteral("Орегон")),
        L(QStringLiteral("meeting.consent.state.pennsylvania"), QStringLiteral("Пенсильвания")),
        L(QStringLiteral("meeting.consent.state.washington"), QStringLiteral("Вашингтон"))};
}

ConsentAlert alert() {
    ConsentAlert a;
    a.message = L(QStringLiteral("meeting.consent.warn.title"), QStringLiteral("Прежде чем записывать разговор"));
    a.informativeText =
        L(QStringLiteral("meeting.consent.warn.body"),
          QStringLiteral("В большинстве мест участник вправе записывать собственный разговор. Но в двенадцати "
                         "штатах США нужно согласие ВСЕХ участников:")) +
        QStringLiteral("\n\n") + ALL_PARTY_STATES().join(QStringLiteral(", ")) + QStringLiteral(".\n\n") +
        L(QStringLiteral("meeting.consent.warn.tail"),
          QStringLiteral("Запись и расшифровка остаются на этом компьютере. Заметки делает облачная модель и только "
                         "по отдельной кнопке. Предупредить участников можно готовой строкой - она появится в меню "
                         "записи."));
    a.buttons = {L(QStringLiteral("meeting.consent.warn.ok"), QStringLiteral("Понятно, записывать")),
                 L(QStringLiteral("meeting.consent.warn.cancel"), QStringLiteral("Не записывать"))};
    return a;
}

bool warnOnceIfNeeded() {
    if (wasWarned()) return true;
    const ConsentAlert a = alert();
    MeetingConsentPresenter* presenter = installedService<MeetingConsentPresenter>();
    const int pressed = presenter ? presenter->run(a) : showDialog(a);
    if (pressed != 0) return false;
    markWarned();
    return true;
}

bool confirmDespite(const QStringList& problems) {
    ConsentAlert a;
    a.message = L(QStringLiteral("meeting.preflight.fatal.title"), QStringLiteral("Запись встречи может не получиться"));
    a.informativeText = QStringLiteral("• ") + problems.join(QStringLiteral("\n• "));
    a.buttons = {L(QStringLiteral("meeting.preflight.fatal.go"), QStringLiteral("Всё равно записывать")),
                 L(QStringLiteral("meeting.consent.warn.cancel"), QStringLiteral("Не записывать"))};
    MeetingConsentPresenter* presenter = installedService<MeetingConsentPresenter>();
    return (presenter ? presenter->run(a) : showDialog(a)) == 0;
}

QString announcement() {
    return L(QStringLiteral("meeting.consent.text"),
             QStringLiteral("Я включил запись разговора, чтобы потом собрать заметки. Запись и расшифровка остаются "
                            "на моём компьютере. Скажите, если не хотите."));
}

void copyAnnouncement() {
    const QString text = announcement();
    Pasteboard& board = Pasteboard::general();
    ClipboardManager::shared().writeInternally([&] {
        board.clearContents();
        PasteboardItem item;
        item.setData(Pasteboard::plainTextType, text.toUtf8());
        board.writeItems({item});
    });
}

bool wasWarned() { return Defaults::shared().boolValue(WARNED_KEY); }

void markWarned() { Defaults::shared().set(WARNED_KEY, true); }

bool reminderEnabled() { return Defaults::shared().realBool(REMINDER_KEY).value_or(true); }

}  // namespace murmelo::MeetingConsent
