// The command line, read before anything starts: arguments apart by NUL bytes, as the kernel
// hands them over. An answer names an option the line holds.
#include "FuzzSupport.h"
#include "shell/OneShotModes.h"

#include <cstdlib>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    QStringList arguments;
    for (const QByteArray& argument : fuzz::bytes(data, size).split('\0')) arguments << QString::fromLocal8Bit(argument);
    const auto answer = OneShotModes::checkCommandLine(arguments);
    if (answer && answer->kind == OneShotModes::CommandLineAnswer::Kind::unknownOption && !arguments.contains(answer->option))
        std::abort();
    return 0;
}
