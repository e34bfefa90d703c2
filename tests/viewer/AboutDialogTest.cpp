// The about box and the viewer window's button helpers. (The program's
// QApplication comes from the environment that ViewerBarsTest registers.)

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/DeviceState.h"
#include "uncalled/AboutDialog.h"

using namespace viewer;

TEST(AboutDialog, ShowsTheVersionAndClosesWithOk)
{
    const core::DeviceState device;
    CAboutDialog dialog(device);
    // The expected text is put together from the device state's own version string, so the test
    // holds for whatever version the program carries.
    EXPECT_EQ(AboutVersionText(device),
              QStringLiteral("Version ") + QString::fromStdString(device.str_ProgramVersion.get()));
    EXPECT_EQ(dialog.versionLabel()->text(), AboutVersionText(device));
    dialog.show();
    // click() runs the connected slots before it returns, so the result and visibility can be
    // checked without an event loop.
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(AboutDialog, ButtonHelpers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The pictures are made at run time in a folder that is removed with dir, so the test needs no
    // image files of its own.
    const QString png = dir.filePath("icon.png");
    const QString bmp = dir.filePath("face.bmp");
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(png));
    QImage face(20, 10, QImage::Format_RGB32);
    face.fill(Qt::blue);
    ASSERT_TRUE(face.save(bmp));

    QPushButton button;
    EXPECT_EQ(SetButtonIcon16(&button, png), 1);
    // The 32 x 32 picture is shown at 16 x 16.
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(SetButtonIcon16(&button, dir.filePath("missing.png")), 0);
    EXPECT_EQ(button.iconSize(), QSize(16, 16)) << "a failed load leaves the button alone";
    EXPECT_EQ(SetButtonIcon16(nullptr, png), 0);

    EXPECT_EQ(SetButtonBitmapFromFile(&button, bmp.toStdString()), 1);
    // Unlike the icon helper, this one takes the picture's own size.
    EXPECT_EQ(button.iconSize(), QSize(20, 10));
    // A blue pixel shows that the bitmap replaced the red icon set earlier.
    EXPECT_EQ(button.icon().pixmap(20, 10).toImage().pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(SetButtonBitmapFromFile(&button, dir.filePath("missing.bmp").toStdString()), 0);
    EXPECT_EQ(button.iconSize(), QSize(20, 10));
    EXPECT_EQ(SetButtonBitmapFromFile(nullptr, bmp.toStdString()), 0);

    EXPECT_EQ(DialogHelperNone(), 0);
}
