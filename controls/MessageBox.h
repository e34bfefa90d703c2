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

} // namespace controls
