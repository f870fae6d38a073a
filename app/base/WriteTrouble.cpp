#include "base/WriteTrouble.h"

#include "base/Localization.h"
#include "base/Log.h"
#include "platform/MainQueue.h"
#include "platform/Service.h"

#include <QDir>
#include <QSet>
#include <cerrno>
#include <mutex>

namespace murmelo::WriteTrouble {
namespace {

std::mutex g_mutex;
QSet<QString> g_told;  // folders whose failure was told and no write has worked since

bool noSpace(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace

bool isSpaceOrPermission(int error) { return noSpace(error) || error == EROFS || error == EACCES || error == EPERM; }

QString title(int error) {
    return noSpace(error) ? L(QStringLiteral("write.trouble.space.title"), QStringLiteral("Нет места на диске"))
                          : L(QStringLiteral("write.trouble.access.title"), QStringLiteral("Запись на диск запрещена"));
}

QString body(const QString& folder, int error) {
    const QString shown = QDir::toNativeSeparators(folder);
    if (noSpace(error))
        return L(QStringLiteral("write.trouble.space.body"),
                 QStringLiteral("Не удалось записать в %1$@: диск заполнен. Освободите место - то, что уже на диске, цело."),
                 {shown});
    return L(QStringLiteral("write.trouble.access.body"),
             QStringLiteral("Не удалось записать в %1$@: папка только для чтения или нет прав. Проверьте права на папку."),
             {shown});
}

void failed(const QString& folder, int error) {
    if (!isSpaceOrPermission(error)) return;
    {
        std::lock_guard lock(g_mutex);
        if (g_told.contains(folder)) return;
        g_told.insert(folder);
    }
    MainQueue::shared().post([folder, error] {
        logLine(QStringLiteral("⚠ запись не удалась (") + QString::fromLocal8Bit(strerror(error)) + QStringLiteral("): ") + folder);
        if (auto* teller = installedService<NoticeTeller>()) teller->tell(title(error), body(folder, error));
        else logLine(QStringLiteral("⚠ запись не удалась: показать некому (уведомление не подключено)"));
    });
}

void succeeded(const QString& folder) {
    std::lock_guard lock(g_mutex);
    g_told.remove(folder);
}

void resetForTesting() {
    std::lock_guard lock(g_mutex);
    g_told.clear();
}

}  // namespace murmelo::WriteTrouble
