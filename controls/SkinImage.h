#pragma once
// Skin bitmaps: file names as the program writes them ("BMP\LOGIN\ok.bmp") are
// relative to the program folder; '\' becomes '/', and the case is kept exactly,
// since file names are case-sensitive here.

#include <QImage>

#include <functional>
#include <string>

namespace controls {

// The full path of a skin file; absolute paths are only converted.
std::string skinFilePath(const std::string& path);

// Loads a skin bitmap; a null image when the file is missing or unreadable, or is
// a bitmap that holds fewer bytes than its header promises (cut short). Such a
// file is named once on the skin trace (the first failure of each file only, so a
// repainted window does not repeat it).
QImage loadSkinImage(const std::string& path);

// Where the skin trace goes: the start-up sets the program's trace log; without a
// sink the line goes to stderr.
void setSkinTraceSink(std::function<void(const std::string&)> sink);

// How the operator is told that the skin is incomplete: once a program run, at the
// first skin file that does not load, with a text that names the skin folder and
// that file (the trace names every file). Setting a notice starts afresh: the next
// failure is told again. Without a notice nobody is told.
void setSkinFailureNotice(std::function<void(const std::string& text)> notice);
// The program's notice: a box, opened on the GUI thread (from any thread) once the
// running code is done, so that a window being built or painted is not interrupted.
void showSkinFailureBox(const std::string& text);

// Skin bitmaps are drawn 1:1 at fixed window coordinates, so the program runs
// with Qt's high-DPI scaling off, also when the desktop session asks every program
// for a scale factor. Call before the QApplication is constructed.
void disableHighDpiScaling();

} // namespace controls
