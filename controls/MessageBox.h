#pragma once
// Message boxes whose title shows whole. A box is only as wide as its text and
// buttons; the window manager then cuts a longer title in the middle
// ("Corve....0.0.1"). fitTitle widens the box to the title's width plus room for the
// frame's icon and buttons. GUI thread only.

#include <QApplication>
#include <QMessageBox>

namespace controls {

// The width a box needs so that the window manager shows title whole.
int messageBoxWidthForTitle(const QString& title);
// Widens box (before it is shown) to messageBoxWidthForTitle of its title.
void fitTitle(QMessageBox& box);

// Keeps a held Return or Enter from closing a box before it can be read: the key
// presses the button that opens the box, and its auto-repeats would close the box at
// once (and press the button again). From the call on, auto-repeated Return and
// Enter presses aimed at a message box are dropped; a fresh press still answers it.
// Installed once on the application.
void guardBoxesFromHeldReturn(QApplication& app);

} // namespace controls
