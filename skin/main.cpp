// corvexa-skin: writes the program's skin bitmaps and alarm sound.
//   corvexa-skin <program folder> [--contact-sheet <file.png>]
#include "skin/SkinGenerator.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

// Parses the command line, writes the skin into the given folder and, on request, saves a contact
// sheet. Either job can run alone, and errors in the first do not skip the second. The exit code
// is 2 for a bad command line, 1 when a job reports a failure, else 0.
int main(int argc, char* argv[])
{
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor reads QT_QPA_PLATFORM, so the default must be set before it. It also strips
    // Qt's own options from argc and argv, which the loop below relies on.
    QGuiApplication app(argc, argv);
    std::string folder;
    std::string sheet;
    for (int i = 1; i < argc; ++i) {
        // As the last argument, the option has no file name and falls through to the usage
        // message, as does a second folder.
        if (std::strcmp(argv[i], "--contact-sheet") == 0 && i + 1 < argc)
            sheet = argv[++i];
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else {
            std::fprintf(stderr, "usage: %s <program folder> [--contact-sheet <file.png>]\n", argv[0]);
            return 2;
        }
    }
    if (folder.empty() && sheet.empty()) {
        std::fprintf(stderr, "usage: %s <program folder> [--contact-sheet <file.png>]\n", argv[0]);
        return 2;
    }
    int status = 0;
    if (!folder.empty()) {
        const skin::GenerateResult result = skin::generateSkin(folder);
        for (const std::string& error : result.errors)
            std::fprintf(stderr, "corvexa-skin: %s\n", error.c_str());
        if (!result.errors.empty())
            status = 1;
    }
    if (!sheet.empty() && !skin::contactSheet().save(QString::fromStdString(sheet), "PNG")) {
        std::fprintf(stderr, "corvexa-skin: cannot write %s\n", sheet.c_str());
        status = 1;
    }
    return status;
}
