// The key-twin record any client of the display may write on the root window: parsed, written
// again and parsed back to the same entries, and its dead owners picked out.
#include "FuzzSupport.h"
#include "linux/KeyTwinRecord.h"

#include <cstdlib>

using namespace murmelo::linuxdesktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    murmelo::fuzz::root();
    // The property is read as Latin-1, as the key poster reads it.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<KeyTwinRecord::Entry> entries = KeyTwinRecord::parse(text);
    for (const KeyTwinRecord::Entry& e : entries)
        for (const auto& [code, sym] : e.codes)
            if (code < 8 || code > 255) std::abort();
    // What is written of them reads back as the same entries (a host with a space or a line
    // feed cannot come out of a parse).
    if (KeyTwinRecord::parse(KeyTwinRecord::format(entries)) != entries) std::abort();
    const auto dead = KeyTwinRecord::deadOwners(entries, QStringLiteral("host"), [](qint64 pid) { return quint64(pid % 3); });
    std::vector<KeyTwinRecord::Owner> owners;
    for (const auto& e : dead) owners.push_back(e.owner);
    if (KeyTwinRecord::without(entries, owners).size() + dead.size() < entries.size()) std::abort();
    return 0;
}
