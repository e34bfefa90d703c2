// The owner-drawn image button: its message and hover rules without a widget, the
// image setters, the menu click path, and one rendering check per drawing style.
// (The program's QApplication comes from DateControlsTest.cpp's environment.)

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "controls/ImageButton.h"
#include "fakes/QtTestApp.h"

namespace {

// A button with distinct colours for each border role, shown offscreen.
struct Shown {
    // Each role gets a colour of its own, so that a single pixel tells which part of the drawing
    // covered it. The background differs between the normal and the focused state for the same
    // reason.
    explicit Shown(QSize size)
    {
        QPalette pal = button.palette();
        pal.setColor(QPalette::Light, QColor(255, 255, 255));
        pal.setColor(QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3));
        pal.setColor(QPalette::Shadow, QColor(0, 0, 0));
        pal.setColor(QPalette::Dark, QColor(0xA0, 0xA0, 0xA0));
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
        button.setPalette(pal);
        button.style().SetButtonColor(IBC_BK_OUT, QColor(0x40, 0x80, 0x40));
        button.style().SetButtonColor(IBC_BK_FOCUS, QColor(0x40, 0x40, 0x80));
        button.resize(size);
    }
    // grab() renders the widget even when it was never shown. RGB32 makes every pixel opaque, so
    // pixels compare equal to qRgb values.
    QImage grab() { return button.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    CImageButton button;
};

} // namespace

TEST(ImageButtonStyle, SubclassStyleAndButtonMessages)
{
    // One window style and what must follow from it. The type is what buttonType() reports, which
    // is 0 for both kinds of push button; the default one differs only in isDefault and the dialog
    // code.
    struct Case {
        uint32_t style;
        bool checkBox, isDefault;
        int type;
        uint32_t dlgCode;
    };
    const Case cases[] = {
        {0x00, false, false, 0x00, kDlgCodeNonDefaultButton},       // push
        {0x01, false, true, 0x00, kDlgCodeDefaultButton},           // default push counts as push
        {0x02, true, false, 0x02, kDlgCodeNonDefaultButton},        // check box
        {0x03, true, false, 0x03, kDlgCodeNonDefaultButton},        // automatic check box
        {0x50010000, false, false, 0x00, kDlgCodeNonDefaultButton}, // bits above the type ignored
        {0x0B, true, false, 0x0B, kDlgCodeNonDefaultButton},        // owner-draw carries the check bit
    };
    for (const Case& c : cases) {
        // A new object for each row, so no state from an earlier style carries over.
        ImageButtonStyle s;
        s.PreSubclassWindow(c.style);
        EXPECT_EQ(s.checkBox(), c.checkBox) << std::hex << c.style;
        EXPECT_EQ(s.IsDefaultButton(), c.isDefault) << std::hex << c.style;
        EXPECT_EQ(s.buttonType(), c.type) << std::hex << c.style;
        EXPECT_EQ(s.OnGetDlgCode(), c.dlgCode) << std::hex << c.style;
    }

    ImageButtonStyle s;
    s.OnSetStyle(kButtonDefaultPush);
    EXPECT_TRUE(s.IsDefaultButton());
    s.OnSetStyle(kButtonOwnerDraw); // neither push type: unchanged
    EXPECT_TRUE(s.IsDefaultButton());
    s.OnSetStyle(kButtonPush);
    EXPECT_FALSE(s.IsDefaultButton());

    // The set-check message: 1 and 2 check, anything else unchecks; only a check box.
    s.OnSetCheck(kCheckChecked);
    EXPECT_EQ(s.OnGetCheck(), 0);
    s.SetCheckBox(true);
    // The order of the pairs matters: 7 comes right after a checking 2, so the 0 it leaves shows a
    // real uncheck and not an ignored message.
    for (const auto& [state, checked] : {std::pair{1, 1}, {0, 0}, {2, 1}, {7, 0}, {-1, 0}}) {
        s.OnSetCheck(state);
        EXPECT_EQ(s.OnGetCheck(), checked) << state;
    }
}

TEST(ImageButtonStyle, HoverRules)
{
    // The first six flags are the situation, the last two the result. The changed flag is true
    // exactly in the rows where hovered differs from hoveredBefore.
    struct Case {
        const char* name;
        bool flat, alwaysTrack, hoveredBefore, over, leftHeld, appActive;
        bool hovered, changed;
    };
    // Hovering needs a flat button, the pointer over it, and either constant tracking or an active
    // application. A held left button keeps a hover from starting but does not end one already
    // there.
    const Case cases[] = {
        {"FirstMoveOver", true, true, false, true, false, false, true, true},
        {"AgainOver", true, true, true, true, false, true, true, false},
        {"NotFlatNeverHovers", false, true, false, true, false, true, false, false},
        {"HeldButtonBeforeHover", true, true, false, true, true, true, false, false},
        {"HeldButtonWhileHovered", true, true, true, true, true, true, true, false},
        {"InactiveWithoutTracking", true, false, false, true, false, false, false, false},
        {"ActiveWithoutTracking", true, false, false, true, false, true, true, true},
        {"MovedOff", true, true, true, false, false, true, false, true},
        {"InactiveWhileHovered", true, false, true, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        ImageButtonStyle s;
        s.SetFlatStyle(c.flat);
        s.SetAlwaysTrack(c.alwaysTrack);
        // Set after the flat style, because a button that is not flat ignores a request to hover.
        s.setHover(c.hoveredBefore);
        EXPECT_EQ(s.mouseMove(c.over, c.leftHeld, c.appActive), c.changed) << c.name;
        EXPECT_EQ(s.hover(), c.hovered) << c.name;
    }
    // A new style is flat, so it takes the hover at once. cancelHover() reports whether there was
    // one to end, hence true and then false.
    ImageButtonStyle s;
    s.setHover(true);
    EXPECT_TRUE(s.cancelHover());
    EXPECT_FALSE(s.cancelHover());
}

TEST(ImageButtonStyle, FocusFrameAndMenuRules)
{
    struct Case {
        bool flat, flatFocus, isDefault, focused;
        bool focusRect, frame;
    };
    // A button that is not flat shows the focus rectangle when focused, and the frame when focused
    // or default. A flat one never has the frame, and has the rectangle only when it is focused
    // and flat focus is on.
    const Case cases[] = {
        {false, false, false, true, true, true},  {false, false, false, false, false, false},
        {false, false, true, false, false, true}, {true, false, false, true, false, false},
        {true, true, false, true, true, false},   {true, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        ImageButtonStyle s;
        s.SetFlatStyle(c.flat);
        s.SetFlatFocus(c.flatFocus);
        if (c.isDefault)
            s.PreSubclassWindow(kButtonDefaultPush);
        EXPECT_EQ(s.drawsFocusRect(c.focused), c.focusRect) << c.flat << c.flatFocus << c.isDefault << c.focused;
        EXPECT_EQ(s.framesBackground(c.focused), c.frame) << c.flat << c.flatFocus << c.isDefault << c.focused;
    }
    ImageButtonStyle s;
    s.setMenuShown(true);
    EXPECT_FALSE(s.drawnPressed(false)) << "no menu: the shown flag alone does not press";
    // Both flags are needed: a menu must be attached and it must be open for the button to be
    // drawn pressed.
    s.setHasMenu(true);
    EXPECT_TRUE(s.drawnPressed(false));
    // Hovering would normally give a flat button its border. With the flat border switched off the
    // list of lines stays empty.
    s.SetFlatBorder(false);
    s.setHover(true);
    EXPECT_TRUE(s.borderLines(QRect(0, 0, 10, 10), false).empty()) << "flat without the flat border";
}

TEST(ImageButton, IconsByEveryForm)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("in.png");
    // The sides differ, so swapped width and height would show. The one black pixel is there for
    // the rendering check at the end of the test.
    QImage in(8, 6, QImage::Format_ARGB32);
    in.fill(qRgb(100, 200, 40));
    in.setPixel(0, 0, qRgb(0, 0, 0));
    ASSERT_TRUE(in.save(path));

    CImageButton b;
    // No second icon is given, so the grey flag has one made from the first. That is why icon 1
    // exists afterwards.
    EXPECT_EQ(b.SetIconImages(QIcon(QPixmap::fromImage(in)), QIcon(), kImageGrey), IBR_OK);
    ASSERT_TRUE(b.hasIcon(1));
    const int g = int(0.299 * 100 + 0.587 * 200 + 0.114 * 40);
    // Besides the size, this sets both margins to 0, so the image fills the button exactly.
    b.SizeToImage();
    EXPECT_EQ(b.size(), QSize(8, 6));
    EXPECT_EQ(b.style().marginX(), 0);
    EXPECT_EQ(b.style().marginY(), 0);

    // By file: a missing file is not used; the first missing is a failure.
    EXPECT_EQ(b.SetIconImages(dir.filePath("none.png").toStdString(), path.toStdString()), IBR_LOAD_FAILED);
    // The icon from the earlier call is gone too: a failed load does not leave the old image in
    // place.
    EXPECT_FALSE(b.hasIcon(0));
    // Only the first file is required. Without a usable second one the button simply has no icon
    // 1.
    EXPECT_EQ(b.SetIconImages(path.toStdString(), dir.filePath("none.png").toStdString()), IBR_OK);
    EXPECT_TRUE(b.hasIcon(0));
    EXPECT_FALSE(b.hasIcon(1));
    // By resource, loaded at the size asked for.
    EXPECT_EQ(b.SetIconImages(ImageResource{path.toStdString()}, QSize(16, 12), ImageResource{}, QSize(), kImageDarker),
              IBR_OK);
    b.SizeToImage();
    EXPECT_EQ(b.size(), QSize(16, 12));
    EXPECT_EQ(b.SetIconImages(ImageResource{"no\\such\\icon.bmp"}), IBR_LOAD_FAILED);

    // The grey copy keeps the icon's black pixels (rendered: flat, not hovered -> icon 1).
    Shown s(QSize(8, 6));
    s.button.SetIconImages(QIcon(QPixmap::fromImage(in)), QIcon(), kImageGrey);
    // The button already has the image's size. What matters here are the style's margins, so that
    // image and button coordinates agree in the pixel checks.
    s.button.style().SizeToImage();
    const QImage shot = s.grab();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));
    // Grey at this point shows that the unhovered button drew the derived icon, as the original is
    // (100, 200, 40) there.
    EXPECT_EQ(shot.pixel(4, 3), qRgb(g, g, g));
}

TEST(ImageButton, BitmapsByHandleAndResource)
{
    QImage first(4, 4, QImage::Format_RGB32);
    first.fill(qRgb(255, 0, 0));
    first.setPixel(1, 1, qRgb(10, 20, 30));
    QImage second(4, 4, QImage::Format_RGB32);
    second.fill(qRgb(0, 255, 0));
    CImageButton b;
    // Each bitmap comes with its own transparent colour, red for the first and green for the
    // second.
    EXPECT_EQ(b.SetBitmapImages(first, qRgb(255, 0, 0), second, qRgb(0, 255, 0)), IBR_OK);
    EXPECT_TRUE(b.hasImage(0));
    EXPECT_TRUE(b.hasImage(1));
    // A null image is a load failure and, as with the icons, also takes away the image set before.
    EXPECT_EQ(b.SetBitmapImages(QImage(), 0), IBR_LOAD_FAILED);
    EXPECT_FALSE(b.hasImage(0));
    EXPECT_EQ(b.SetBitmapImages(ImageResource{"no\\such.bmp"}, ImageResource{}, 0), IBR_LOAD_FAILED);

    QTemporaryDir dir;
    const QString path = dir.filePath("b.bmp");
    // BMP is stored without loss, so the red background still matches the transparent colour after
    // loading.
    ASSERT_TRUE(first.save(path));
    // The empty second resource is no failure. The grey flag fills its place with a copy of the
    // first, so image 1 exists.
    EXPECT_EQ(b.SetBitmapImages(ImageResource{path.toStdString()}, ImageResource{}, qRgb(255, 0, 0), kImageGrey),
              IBR_OK);
    EXPECT_TRUE(b.hasImage(1));
    b.SizeToImage();
    EXPECT_EQ(b.size(), QSize(4, 4));
}

TEST(ImageButton, CursorToolTipAndCaptionFont)
{
    CImageButton b;
    // A failed load must not count as an own cursor.
    EXPECT_EQ(b.SetCursorResource(ImageResource{"no\\such\\cursor.bmp"}), IBR_LOAD_FAILED);
    EXPECT_FALSE(b.hasOwnCursor());
    EXPECT_EQ(b.SetCursorHandle(QCursor(Qt::PointingHandCursor)), IBR_OK);
    EXPECT_TRUE(b.hasOwnCursor());
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(b.SetCursorResource(ImageResource{}), IBR_OK); // only removes it
    EXPECT_FALSE(b.hasOwnCursor());
    EXPECT_NE(b.cursor().shape(), Qt::PointingHandCursor);

    // With false the text is stored but not shown, so toolTip() stays empty until
    // ActivateToolTip() puts it in place.
    b.SetToolTipText(QStringLiteral("Calendar"), false);
    EXPECT_EQ(b.toolTip(), QString());
    b.ActivateToolTip();
    EXPECT_EQ(b.toolTip(), QStringLiteral("Calendar"));
    b.SetToolTipText(QString()); // an empty text is ignored
    EXPECT_EQ(b.toolTip(), QStringLiteral("Calendar"));
    // Switching off empties the widget's tool tip, which is how Qt is kept from showing one.
    b.ActivateToolTip(false);
    EXPECT_EQ(b.toolTip(), QString());
    EXPECT_EQ(b.toolTipStyle(), 0u);
    b.EnableBalloonToolTip();
    EXPECT_EQ(b.toolTipStyle(), kToolTipBalloon);

    // The size is given in tenths of a point, so 125 becomes 12.5.
    EXPECT_EQ(b.SetCaptionFont(125, QStringLiteral("Sans")), IBR_OK);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(b.captionFont().has_value());
    EXPECT_DOUBLE_EQ(b.captionFont()->pointSizeF(), 12.5);
}

TEST(ImageButton, MenuClickPath)
{
    CImageButton b;
    EXPECT_EQ(b.SetPopupMenu(nullptr, {}), IBR_LOAD_FAILED);
    auto menu = std::make_unique<QMenu>();
    // The menu that pops up is the first submenu, not the outer one, so the callback and runMenu
    // must both receive this pointer. The outer menu owns it, and it stays valid after the move
    // because the button keeps the outer menu.
    QMenu* sub = menu->addMenu(QStringLiteral("first"));
    QAction* second = sub->addAction(QStringLiteral("two"));
    // The action's data is the command number handed to the handler when this entry is chosen.
    second->setData(1002);
    std::vector<std::string> events;
    std::vector<int> commands;
    ASSERT_EQ(b.SetPopupMenu(std::move(menu), [&](int c) { commands.push_back(c); }), IBR_OK);
    // The message number and the last argument are passed through as they were set: 0x8001 is
    // written as 32769 in the event text, followed by the 7.
    b.SetMenuCallback(
        [&](uint32_t message, QMenu* m, intptr_t lParam) {
            events.push_back("callback " + std::to_string(message) + " " + std::to_string(lParam)
                             + (m == sub ? " sub" : " other"));
        },
        0x8001, 7);
    // Stands in for the menu's own loop, which would wait for a user, and returns the chosen
    // action at once. It also records whether the button is drawn pressed while the menu is open.
    b.runMenu = [&](QMenu* m, QPoint) -> QAction* {
        events.push_back(std::string("run") + (m == sub ? " sub" : " other")
                         + (b.style().drawnPressed(false) ? " pressed" : ""));
        return second;
    };
    b.click();
    // The callback comes before the menu runs, so it can still change the entries.
    EXPECT_EQ(events, (std::vector<std::string>{"callback 32769 7 sub", "run sub pressed"}));
    EXPECT_FALSE(b.style().drawnPressed(false)) << "closed again";
    EXPECT_TRUE(commands.empty()) << "the command is posted, not sent";
    // The posted command is delivered only when the event loop runs, after click() has returned.
    QApplication::processEvents();
    EXPECT_EQ(commands, (std::vector<int>{1002}));

    // Nothing chosen: no command.
    b.runMenu = [](QMenu*, QPoint) -> QAction* { return nullptr; };
    b.click();
    QApplication::processEvents();
    // Still the one command from the first click; a dismissed menu adds none.
    EXPECT_EQ(commands.size(), 1u);
}

TEST(ImageButton, CheckBoxClicksAndDoubleClick)
{
    CImageButton b;
    b.PreSubclassWindow(0x03);
    b.resize(20, 20);
    const QPointF at(5, 5);
    // Sends straight to the widget, so no window has to be shown. On release the button state is
    // NoButton, because Qt reports the buttons still held after the event.
    auto send = [&](QEvent::Type type) {
        QMouseEvent e(type, at, b.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&b, &e);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(b.OnGetCheck(), 1);
    // Qt delivers the second press of a double click as its own event type. It must count as a
    // press as well, or fast clicking would lose every other toggle; here the state goes from 1
    // back to 0.
    send(QEvent::MouseButtonDblClick); // the second click of a double click
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(b.OnGetCheck(), 0);
}

// ------------------------------------------------------------------ drawing

TEST(ImageButtonDrawing, RaisedFourLineBevel)
{
    Shown s(QSize(20, 12));
    // A button that is not flat draws its border without hovering, so no mouse events are needed.
    s.button.SetFlatStyle(false);
    const QImage img = s.grab();
    // The names follow the border lines, not the palette roles: dark is the palette's Shadow,
    // black, and shadow is its Dark, 0xA0 grey.
    const QRgb hi = qRgb(255, 255, 255), light = qRgb(0xE3, 0xE3, 0xE3), dark = qRgb(0, 0, 0),
               shadow = qRgb(0xA0, 0xA0, 0xA0);
    struct Px {
        int x, y;
        QRgb want;
    };
    // The corners show which line lies on top. The button is 20 by 12, so column 19 and row 11 are
    // the outer edge. The top highlight stops at x = 18 because the dark line owns (19, 0), and
    // one pixel inside the shadow likewise takes (18, 1) from the light line.
    const Px pixels[] = {
        {0, 5, hi},      {5, 0, hi},
        {18, 0, hi}, // highlight: left column, top row
        {1, 5, light},   {5, 1, light},
        {17, 1, light}, // 3-D light one inside
        {5, 11, dark},   {0, 11, dark},
        {19, 5, dark},   {19, 0, dark}, // dark shadow: bottom row, right column
        {5, 10, shadow}, {18, 5, shadow},
        {18, 1, shadow}, {1, 10, shadow},                 // shadow one inside, over the light
        {1, 9, light},   {10, 6, qRgb(0x40, 0x80, 0x40)}, // background
    };
    for (const Px& p : pixels)
        EXPECT_EQ(img.pixel(p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST(ImageButtonDrawing, FocusRectangleAndBlackFrame)
{
    Shown s(QSize(30, 20));
    s.button.SetFlatStyle(false);
    s.button.setFocusPolicy(Qt::StrongFocus);
    // A widget gets the focus only in a visible, active window, so this test has to show the
    // button, unlike the other drawing tests.
    s.button.show();
    s.button.activateWindow();
    QApplication::setActiveWindow(&s.button);
    s.button.setFocus();
    // Activation may arrive through the event loop, so events are processed until the focus is
    // there. Without it the checks below would read an unfocused button.
    ASSERT_TRUE(testfakes::pumpUntil([&] { return s.button.hasFocus(); }));
    const QImage img = s.grab();
    // The frame takes the outermost pixels and pushes the bevel in by one, so the highlight that
    // is otherwise in column 0 is found in column 1.
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0)) << "black frame of a focused button";
    EXPECT_EQ(img.pixel(1, 5), qRgb(255, 255, 255)) << "the bevel inside the frame";
    // The dotted focus rectangle 3 pixels inside: on its line, not beside it.
    auto dotsOnRow = [](const QImage& i, int y) {
        int n = 0;
        for (int x = 5; x < 23; ++x)
            n += i.pixel(x, y) == qRgb(0, 0, 0x80);
        return n;
    };
    // A line of alternating dots covers about 9 of the 18 pixels. Asking for 6 leaves room for the
    // pattern's phase.
    EXPECT_GE(dotsOnRow(img, 3), 6);
    EXPECT_EQ(dotsOnRow(img, 4), 0);
    EXPECT_EQ(img.pixel(15, 10), qRgb(0x40, 0x40, 0x80)) << "focused background";

    s.button.SetFlatStyle(true);
    const QImage flat = s.grab();
    EXPECT_EQ(dotsOnRow(flat, 3), 0) << "a flat button draws no focus rectangle";
    s.button.SetFlatFocus(true);
    EXPECT_GE(dotsOnRow(s.grab(), 3), 6);
}

TEST(ImageButtonDrawing, EmbossedDisabledBitmap)
{
    QImage bmp(8, 8, QImage::Format_RGB32);
    bmp.fill(qRgb(255, 0, 255)); // transparent colour
    // A black square from (2, 2) to (5, 5), with a transparent edge wide enough for the highlight
    // beside it.
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            bmp.setPixel(x, y, qRgb(0, 0, 0));
    Shown s(QSize(8, 8));
    s.button.SetBitmapImages(bmp, qRgb(255, 0, 255));
    s.button.style().SizeToImage();
    const QRgb bk = qRgb(0x40, 0x80, 0x40);
    QImage img = s.grab();
    EXPECT_EQ(img.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(0, 0), bk) << "the transparent colour shows the background";

    s.button.setEnabled(false);
    img = s.grab();
    EXPECT_EQ(img.pixel(3, 3), qRgb(0xA0, 0xA0, 0xA0)) << "dark pixels in the shadow colour";
    // The highlight is the same square moved by one pixel. The shadow square lies over most of it,
    // so the test looks at (6, 6), the moved copy of (5, 5), which the shadow does not reach.
    EXPECT_EQ(img.pixel(6, 6), qRgb(255, 255, 255)) << "and their highlight 1 pixel down-right";
    EXPECT_EQ(img.pixel(0, 0), bk);

    s.button.style().SetEmbossDisabled(false);
    EXPECT_EQ(s.grab().pixel(3, 3), qRgb(0, 0, 0)) << "without embossing the bitmap is drawn as it is";
}

TEST(ImageButtonDrawing, TransparentButtonPaintsTheCapturedBackground)
{
    QWidget parent;
    parent.resize(40, 30);
    auto* b = new CImageButton(&parent);
    b->setGeometry(10, 5, 12, 10);
    QImage parentPixels(40, 30, QImage::Format_RGB32);
    parentPixels.fill(qRgb(0, 0, 255));
    // Marks the parent pixel under the button's top left corner. If the copy were taken from the
    // parent's origin, the button's (0, 0) would be blue.
    parentPixels.setPixel(10, 5, qRgb(0, 255, 0));
    // The capture is refused until transparent mode is on, so this check has to come before
    // SetTransparent().
    EXPECT_EQ(b->CaptureBackground(parentPixels), IBR_WRONG_CALL) << "only in transparent mode";
    b->SetTransparent(true);
    EXPECT_EQ(b->CaptureBackground(QImage()), IBR_WRONG_CALL);
    EXPECT_EQ(b->CaptureBackground(parentPixels), IBR_OK);
    const QImage img = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 255, 0)) << "the pixel at the button's place";
    // The button's (5, 5) is the parent's (15, 10), which is plain blue.
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 0, 255));
    b->SetTransparent(true); // drops the copy
    EXPECT_FALSE(b->hasBackgroundCopy());
    // Captured again, so that the next check shows the colour change dropping a copy that was
    // really there.
    b->CaptureBackground(parentPixels);
    b->OnSysColorChange();
    EXPECT_FALSE(b->hasBackgroundCopy());
}
