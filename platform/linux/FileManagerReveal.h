#pragma once
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace murmelo::linuxdesktop {

// Asks the desktop's file manager (the FileManager1 service on the session bus) to show the
// file selected, or, with no file, the folder; when no file manager answers, the folder is
// opened by the desktop's default handler (openFolder). False when neither worked.
bool revealInFileManager(const std::optional<QString>& file, const QString& folder,
                         const std::function<bool(const QUrl&)>& openFolder);

}  // namespace murmelo::linuxdesktop
