// The widget over the state machine: files under the program folder, 1:1 drawing,
// and a missing bitmap that must neither crash nor draw stale memory.
#include <gtest/gtest.h>

#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "fakes/QtTestApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// One QApplication for the whole run; GoogleTest owns registered environments.
const auto* const kQtEnvironment = testfakes::useQtApp();

// Writes a w x h BMP whose left half is `left` and right half `right`.
void writeBitmap(const QString& path, int w, int h, QColor left, QColor right)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(left);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            image.setPixelColor(x, y, right);
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(image.save(path, "BMP"));
}

class SkinnedButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("CORVEXA_PROGRAM_DIR", dir.path().toUtf8().constData(), 1);
        writeBitmap(dir.filePath("BMP/LOGIN/ok.bmp"), 20, 10, Qt::red, Qt::blue);
        writeBitmap(dir.filePath("BMP/LOGIN/ok_over.bmp"), 20, 10, Qt::green, Qt::green);
        writeBitmap(dir.filePath("BMP/LOGIN/ok_down.bmp"), 20, 10, Qt::yellow, Qt::yellow);
    }
    void TearDown() override { ::unsetenv("CORVEXA_PROGRAM_DIR"); }

    static QColor pixelAt(CVtxButton& button, int x, int y) { return button.grab().toImage().pixelColor(x, y); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SkinnedButton, LoadsFromTheProgramFolderWithBackslashPathsAndExactCase)
{
    EXPECT_EQ(controls::skinFilePath("BMP\\LOGIN\\ok.bmp"), dir.path().toStdString() + "/BMP/LOGIN/ok.bmp");
    EXPECT_FALSE(controls::loadSkinImage("BMP\\LOGIN\\ok.bmp").isNull());
    EXPECT_TRUE(controls::loadSkinImage("BMP\\LOGIN\\OK.BMP").isNull());

    CVtxButton button;
    EXPECT_EQ(button.LoadButtonBitmap("BMP\\LOGIN\\ok.bmp", "BMP\\LOGIN\\ok_over.bmp", "BMP\\LOGIN\\ok_down.bmp",
                                      VBS_PUSH_HOVER),
              1);
    EXPECT_TRUE(button.imagesLoaded());
}

// A skin file that is missing, not a bitmap, or a bitmap cut short (a copy that
// stopped: its header promises rows the file does not hold) is named once on the
// trace, however often it is asked for (a window repaints), and gives no image; a
// good one leaves no line.
TEST_F(SkinnedButton, UnloadableSkinFilesAreTracedOncePerFile)
{
    std::vector<std::string> lines;
    controls::setSkinTraceSink([&lines](const std::string& line) { lines.push_back(line); });
    {
        QFile bad(dir.filePath("BMP/LOGIN/bad.bmp"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a bitmap");
    }
    writeBitmap(dir.filePath("BMP/LOGIN/cut.bmp"), 30, 30, Qt::red, Qt::blue);
    QFile cut(dir.filePath("BMP/LOGIN/cut.bmp"));
    ASSERT_TRUE(cut.resize(cut.size() / 3));
    for (int paint = 0; paint < 3; ++paint)
        for (const char* name :
             {"BMP\\LOGIN\\gone.bmp", "BMP\\LOGIN\\bad.bmp", "BMP\\LOGIN\\cut.bmp", "BMP\\LOGIN\\ok.bmp"})
            EXPECT_EQ(controls::loadSkinImage(name).isNull(), std::string(name) != "BMP\\LOGIN\\ok.bmp") << name;
    controls::setSkinTraceSink({});
    const std::string base = dir.path().toStdString() + "/BMP/LOGIN/";
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Skin bitmap " + base + "gone.bmp could not be loaded",
                                        "Skin bitmap " + base + "bad.bmp could not be loaded",
                                        "Skin bitmap " + base + "cut.bmp could not be loaded"}));
}

// A bitmap loads only when it holds every row its header promises, however the
// rows run (bottom-up or top-down); bytes after the rows do no harm.
TEST_F(SkinnedButton, ABitmapLoadsOnlyWithAllTheRowsItsHeaderPromises)
{
    controls::setSkinTraceSink([](const std::string&) {});
    writeBitmap(dir.filePath("BMP/whole.bmp"), 30, 7, Qt::red, Qt::blue); // rows of 90 bytes, padded to 92
    QFile whole(dir.filePath("BMP/whole.bmp"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> change;
        bool loads;
    };
    const Case cases[] = {
        {"whole", [](QByteArray&) {}, true},
        {"bytes after the rows", [](QByteArray& b) { b.append(100, '\0'); }, true},
        {"top-down rows",
         [](QByteArray& b) {
             const int32_t up = -7; // the information header's height, at byte 22
             std::memcpy(b.data() + 22, &up, 4);
         },
         true},
        {"the last row's padding missing", [](QByteArray& b) { b.chop(1); }, false},
        {"cut in the information header", [](QByteArray& b) { b.truncate(30); }, false},
        {"cut in the file header", [](QByteArray& b) { b.truncate(10); }, false},
    };
    for (const Case& c : cases) {
        QByteArray file = bytes;
        c.change(file);
        const QString name = QString("BMP/%1.bmp").arg(c.name);
        QFile out(dir.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        const QImage image = controls::loadSkinImage(name.toStdString());
        EXPECT_EQ(image.size(), c.loads ? QSize(30, 7) : QSize(0, 0)) << c.name;
    }
    controls::setSkinTraceSink({});
}

// The program's notice of a skin file that fails: one box a run, opened from the
// event loop rather than inside the load (a window may be painting), naming the
// folder and the first file.
TEST_F(SkinnedButton, TheOperatorGetsOneBoxNamingTheFolderAndTheFirstFile)
{
    controls::setSkinTraceSink([](const std::string&) {});
    controls::setSkinFailureNotice(&controls::showSkinFailureBox);
    const auto boxes = [] {
        std::vector<QMessageBox*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                shown.push_back(box);
        return shown;
    };
    EXPECT_TRUE(controls::loadSkinImage("BMP\\LOGIN\\first.bmp").isNull());
    EXPECT_TRUE(controls::loadSkinImage("BMP\\LOGIN\\second.bmp").isNull());
    EXPECT_TRUE(boxes().empty()) << "the box waits for the event loop";
    ASSERT_TRUE(testfakes::pumpUntil([&] { return !boxes().empty(); }));
    QApplication::processEvents();
    ASSERT_EQ(boxes().size(), 1u);
    QMessageBox* box = boxes().front();
    const std::string text = box->text().toStdString();
    EXPECT_NE(text.find(dir.path().toStdString() + "/BMP/LOGIN/"), std::string::npos) << text;
    EXPECT_NE(text.find("first.bmp"), std::string::npos) << text;
    EXPECT_EQ(text.find("second.bmp"), std::string::npos) << text;
    box->close();
    controls::setSkinFailureNotice({});
    controls::setSkinTraceSink({});
}

TEST_F(SkinnedButton, DrawsTheBitmapOneToOneFromTheTopLeftCorner)
{
    CVtxButton button;
    button.resize(10, 10); // half the bitmap's width: the left (red) half only
    ASSERT_EQ(button.LoadButtonBitmap("BMP\\LOGIN\\ok.bmp", VBS_SINGLE), 1);
    EXPECT_EQ(pixelAt(button, 0, 0), QColor(Qt::red));
    EXPECT_EQ(pixelAt(button, 9, 9), QColor(Qt::red));
}

TEST_F(SkinnedButton, PressAndHoverSwitchTheFaceAndClickReachesTheOwner)
{
    CVtxButton button;
    button.resize(20, 10);
    ASSERT_EQ(button.LoadButtonBitmap("BMP\\LOGIN\\ok.bmp", "BMP\\LOGIN\\ok_over.bmp", "BMP\\LOGIN\\ok_down.bmp",
                                      VBS_PUSH_HOVER),
              1);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });

    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
    EXPECT_EQ(pixelAt(button, 2, 2), QColor(Qt::green));

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    EXPECT_EQ(pixelAt(button, 2, 2), QColor(Qt::yellow));

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(pixelAt(button, 2, 2), QColor(Qt::red));
    EXPECT_EQ(clicks, 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.core().hovering());
}

TEST_F(SkinnedButton, AMissingBitmapFailsTheLoaderAndDrawsNothing)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    parent.setPalette(palette);
    parent.resize(40, 40);
    CVtxButton button(&parent);
    button.setGeometry(0, 0, 20, 10);

    EXPECT_EQ(
        button.LoadButtonBitmap("BMP\\LOGIN\\ok.bmp", "BMP\\LOGIN\\gone.bmp", "BMP\\LOGIN\\ok_down.bmp", VBS_PUSH), 0);
    EXPECT_FALSE(button.imagesLoaded());
    EXPECT_EQ(button.LoadButtonBitmap("BMP\\nothing.bmp", VBS_SINGLE), 0);
    EXPECT_EQ(button.SetCurrentImage(0), 1); // the one-entry list exists, its image does not
    // The button paints nothing of its own: the parent's background shows through.
    EXPECT_EQ(parent.grab().toImage().pixelColor(3, 3), QColor(Qt::magenta));
}

TEST_F(SkinnedButton, ShapeRegionMasksTheButton)
{
    CVtxButton button;
    button.resize(21, 21);
    button.SetShapeRegion(VtxShapeCircle);
    EXPECT_TRUE(button.shape().IsValid());
    EXPECT_TRUE(button.mask().contains(QPoint(10, 10)));
    EXPECT_FALSE(button.mask().contains(QPoint(0, 0)));
}
