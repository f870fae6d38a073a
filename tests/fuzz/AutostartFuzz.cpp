// An autostart entry of an older install, which the person may have edited: read for its
// keep-alive key, switched off and on again in place, and migrated to the current entry.
#include "FuzzSupport.h"
#include "base/Autostart.h"
#include "sim/SimLoginItem.h"

#include <QFile>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    static sim::SimLoginItem item;
    static const bool installed = [] {
        LoginItem::install(&item);
        return true;
    }();
    (void)installed;
    const QString entry = Autostart::legacyPlistPath();
    fuzz::writeFile(entry, fuzz::bytes(data, size));
    (void)Autostart::legacyHasBlanketKeepAlive();
    for (const bool on : {false, true}) {
        Autostart::setEnabled(on);
        (void)Autostart::isEnabled();
    }
    (void)Autostart::runMigrateAutostart();
    QFile::remove(Autostart::backupPath());
    QFile::remove(entry);
    return 0;
}
