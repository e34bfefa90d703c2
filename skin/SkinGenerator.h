#pragma once
// Writes every bitmap of the manifest and the alarm sound into a program folder,
// and draws a contact sheet of the whole skin for people to look at.

#include <QImage>

#include <string>
#include <vector>

namespace skin {

struct GenerateResult {
    int written = 0;
    std::vector<std::string> errors; // one line per file that could not be written
};

// folder: the program folder; bitmaps go to folder/BMP/..., the sound to folder/alarm.wav.
GenerateResult generateSkin(const std::string& folder);

// All manifest bitmaps 1:1 with their names, grouped as the manifest groups them.
QImage contactSheet();

} // namespace skin
