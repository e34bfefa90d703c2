#pragma once
// A key held down acts once, program-wide. While a key stays down the X server
// repeats it as a release and a press that carry one and the same time stamp. Qt
// marks a pair as a repeat (QKeyEvent::isAutoRepeat) only when the press is already
// in its queue as it reads the release, which is seldom: most repeats reach the
// windows as fresh presses. Return, Enter and Escape press a button, answer a box or
// close a window, and so does Space on a button: held, each repeat would do it once
// more (start a request anew, close the box the first press brought up and press the
// button behind it again, log in again).
//
// The judge installed here sees every key event as the platform hands it to a
// window, before any widget does. A press of one of those keys is dropped when Qt
// marked it or when its time stamp equals that of the same key's release just
// before it; a release always passes. Other keys (arrows, Backspace, letters), and
// Space where the focus takes text, keep repeating. A press that a widget gets
// from the program itself, not through a window, is not judged. GUI thread only.

class QGuiApplication;

namespace guisupport {

// Installs the judge on app, which keeps it. Call once, after app is made.
void actOnceOnHeldKeys(QGuiApplication& app);

} // namespace guisupport
