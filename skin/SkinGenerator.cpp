/*
 * Renders the skin manifest in two ways: as files in a program folder, and as one large picture
 * for viewing. generateSkin paints, encodes and writes one entry after another, then adds the
 * alarm sound, and collects failures instead of stopping. contactSheet first assembles two sample
 * windows by looking bitmaps up by manifest path, then lays out every entry in rows, and only then
 * creates and paints the sheet. Both ways get their pixels from paintSkinBitmap, so the sheet
 * shows what the files contain.
 */
#include "skin/SkinGenerator.h"

#include "core/SkinManifest.h"
#include "skin/SkinFiles.h"
#include "skin/SkinPainter.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace skin {

namespace {
// An empty folder yields rel unchanged, which makes the path relative to the current directory. A
// slash is added only when folder does not already end in one, so "out" and "out/" give the same
// result.
std::string joinFolder(const std::string& folder, const std::string& rel)
{
    if (folder.empty())
        return rel;
    return folder.back() == '/' ? folder + rel : folder + "/" + rel;
}
} // namespace

GenerateResult generateSkin(const std::string& folder)
{
    GenerateResult result;
    for (const SkinBitmap& e : skinManifest()) {
        const std::string path = joinFolder(folder, toFilePath(e.path));
        // fopen does not create directories, so the parent folder has to exist before writeFile
        // runs. The result of mkpath is not needed: if the folder is still missing, the write
        // fails and is recorded as an error.
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        if (writeFile(path, encodeBmp24(paintSkinBitmap(e))))
            ++result.written;
        else
            result.errors.push_back("cannot write " + path);
    }
    // One constant feeds both the synthesis and the header. If the two rates differed, the tone
    // would play at the wrong pitch and length.
    constexpr WaveFormat kAlarmFormat{16000, 1};
    const std::string wav = joinFolder(folder, "alarm.wav");
    if (writeFile(wav, encodeWave(alarmTone(kAlarmFormat.sampleRate), kAlarmFormat)))
        ++result.written;
    else
        result.errors.push_back("cannot write " + wav);
    return result;
}

namespace {

// Finds an entry by exact, case-sensitive path and paints it afresh on each call. An unknown path
// gives a null image, which drawImage ignores, so a misspelt name shows up as a gap in the preview
// and not as an error.
QImage bitmap(const std::string& path)
{
    for (const SkinBitmap& e : skinManifest())
        if (e.path == path)
            return paintSkinBitmap(e);
    return {};
}

void put(QPainter& p, int x, int y, const std::string& path) { p.drawImage(x, y, bitmap(path)); }

// The login window as the program assembles it: skin pieces, version digits,
// buttons (one shown with the mouse over it), field icons and a running progress bar.
QImage loginPreview()
{
    QImage img(304, 341, QImage::Format_RGB32);
    QPainter p(&img);
    // The spacer has to come first, because the frame pieces after it are painted over it.
    put(p, 0, 0, "BMP\\LOGIN\\spacer.bmp");
    put(p, 0, 0, "BMP\\LOGIN\\left_top.bmp");
    put(p, 278, 0, "BMP\\LOGIN\\right_top.bmp");
    put(p, 0, 319, "BMP\\LOGIN\\left_down.bmp");
    put(p, 280, 319, "BMP\\LOGIN\\right_down.bmp");
    put(p, 21, 0, "BMP\\LOGIN\\top_middle1.bmp");
    put(p, 21, 12, "BMP\\LOGIN\\top_middle2.bmp");
    put(p, 0, 34, "BMP\\LOGIN\\left_middle.bmp");
    put(p, 278, 34, "BMP\\LOGIN\\right_middle.bmp");
    put(p, 25, 319, "BMP\\LOGIN\\down_middle.bmp");
    const std::string version = "1.0.4.7";
    // Characters sit 10 pixels apart from x = 182, so the '4' at index 4 is login_4.bmp at x =
    // 222. A dot takes a full 10-pixel place too, but has its own bitmap name.
    for (size_t i = 0; i < version.size(); ++i)
        put(p, 182 + 10 * static_cast<int>(i), 13,
            version[i] == '.' ? "BMP\\LOGIN\\login_point.bmp"
                              : "BMP\\LOGIN\\login_" + std::string(1, version[i]) + ".bmp");
    put(p, 30, 50, "BMP\\LOGIN\\address.bmp");
    put(p, 80, 50, "BMP\\LOGIN\\search_over.bmp");
    put(p, 130, 50, "BMP\\LOGIN\\player.bmp");
    put(p, 180, 50, "BMP\\LOGIN\\copy.bmp");
    put(p, 230, 50, "BMP\\LOGIN\\download.BMP");
    put(p, 50, 275, "BMP\\LOGIN\\enter.bmp");
    put(p, 215, 275, "BMP\\LOGIN\\cancel.bmp");
    const char* icons[] = {"name", "password", "ip", "port"};
    const char* texts[] = {"admin", "\u2022\u2022\u2022\u2022\u2022\u2022", "192.168.1.10", "80"};
    QFont f("Liberation Sans");
    f.setPixelSize(13);
    p.setFont(f);
    // Rows are 36 pixels apart, starting at y = 100, 136, 172 and 208, the same rows for which the
    // login composite draws its field frames.
    for (int i = 0; i < 4; ++i) {
        put(p, 30, 100 + 36 * i, std::string("BMP\\LOGIN\\") + icons[i] + ".BMP");
        p.setPen(QColor(0xe8, 0xec, 0xf0));
        p.drawText(QRect(99, 100 + 36 * i, 170, 28), Qt::AlignVCenter, QString::fromUtf8(texts[i]));
    }
    // the bar as the login window paints it: 18 half-runner steps, runner at step 7
    const QImage runner = bitmap("BMP\\LOGIN\\running.bmp");
    // A step is half a runner. With a runner 20 pixels wide, s is 10, the bar is 181 pixels wide
    // and the runner starts at 74 + 70 = 144.
    const int s = runner.width() / 2;
    p.fillRect(QRect(74, 245, 18 * s + 1, runner.height() + 1), QColor(157, 216, 244));
    p.drawImage(74 + 7 * s, 245, runner);
    return img;
}

// The N_VGA main window with its panel folded out, buttons at the places the layout
// gives them; the panel keys in a sample arrangement.
QImage mainPreview()
{
    // The size has to match the unfolded N_VGA background, which is 722 x 680.
    QImage img(722, 680, QImage::Format_RGB32);
    QPainter p(&img);
    put(p, 0, 0, "BMP\\N_VGA_BG_EX.bmp");
    put(p, 6, 63, "BMP\\VGA_Status_Bar.bmp");
    put(p, 685, 65, "BMP\\Online_User_ICON.bmp");
    put(p, 651, 65, "BMP\\alarm.bmp");
    QFont f("Liberation Sans");
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(Qt::black);
    // The QPoint form of drawText takes the baseline, so 77 is where the letters stand and not
    // their top.
    p.drawText(QPoint(11, 77), "FR:25.00 fps ");
    p.drawText(QPoint(166, 77), "DR:1840 kbps ");
    p.setPen(Qt::red);
    p.drawText(QPoint(668, 77), "2");
    p.setPen(Qt::black);
    p.drawText(QPoint(702, 77), "3");
    p.setPen(QColor(255, 255, 0));
    p.drawText(QPoint(542, 18), "2024/05/17 10:05:09");
    const char* title[] = {"Hide", "Fullscreen", "Close"};
    for (int i = 0; i < 3; ++i)
        put(p, 663 + i * 17, 8, std::string("BMP\\Title_Bar_") + title[i] + ".bmp");
    int x = 21;
    put(p, x, 32, "BMP\\Channel_dvr_Disable.bmp");
    x += 40;
    // x runs from 61 in steps of 35 up to 306, which gives channels 1 to 8 with number 3 shown
    // enabled. The loop leaves x at 341, and the arrow below relies on that value.
    for (int n = 1; x < 340; ++n, x += 35)
        put(p, x, 32, "BMP\\Channel_" + std::to_string(n) + (n == 3 ? "_Enable.bmp" : "_Disable.bmp"));
    put(p, x + 3, 37, "BMP\\Channel_Right.bmp");
    // Listed from left to right; the loop anchors the last one at x = 688 and counts back by 26,
    // which puts the first at 532.
    const char* mains[] = {"link", "qvga", "high", "Image_Quality", "snapshoot", "Recording_Button", "system_setting"};
    for (int i = 0; i < 7; ++i)
        put(p, 688 - (6 - i) * 26, 34, std::string("BMP\\") + mains[i] + ".bmp");
    // video picture stand-in and the bevel the main window draws around it (mode 0)
    QLinearGradient sky(0, 96, 0, 552);
    sky.setColorAt(0, QColor(0x4a, 0x5d, 0x73));
    sky.setColorAt(1, QColor(0x23, 0x2a, 0x31));
    p.fillRect(QRect(42, 96, 640, 456), sky);
    // The fill covers columns 42 to 681 and rows 96 to 551, so R and B are already the first
    // column and row outside the picture. The light lines are drawn after the dark ones and
    // therefore win the corners they share.
    const int L = 42, T = 96, R = 682, B = 552;
    p.setPen(Qt::black);
    p.drawLine(L - 2, T - 2, R + 2, T - 2);
    p.drawLine(L - 2, T - 2, L - 2, B + 2);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawLine(L - 1, T - 1, R + 1, T - 1);
    p.drawLine(L - 1, T - 1, L - 1, B + 1);
    p.setPen(QColor(0x66, 0x66, 0x66));
    p.drawLine(R, B, R, T - 1);
    p.drawLine(R, B, L - 1, B);
    p.setPen(Qt::white);
    p.drawLine(R + 1, B + 1, R + 1, T - 2);
    p.drawLine(R + 1, B + 1, L - 2, B + 1);
    // panel keys (sample arrangement of a 16-channel recorder)
    for (int i = 0; i < 16; ++i)
        put(p, 8 + (i % 8) * 20, 572 + (i / 8) * 20, "BMP\\ch" + std::to_string(i + 1) + (i == 2 ? "_a.bmp" : ".bmp"));
    const char* cuts[] = {"key_4cut", "key_9cut", "key_16cut", "key_pip"};
    for (int i = 0; i < 4; ++i)
        put(p, 8 + i * 40, 616, std::string("BMP\\") + cuts[i] + ".bmp");
    const char* media[] = {"key_rew",  "key_play",   "key_pause", "key_ff",
                           "key_stop", "key_record", "key_slow",  "key_search"};
    for (int i = 0; i < 8; ++i)
        put(p, 8 + i * 28, 640, std::string("BMP\\") + media[i] + ".bmp");
    put(p, 180, 572, "BMP\\2Col_zoom_in.bmp");
    put(p, 218, 572, "BMP\\2Col_zoom_out.bmp");
    put(p, 180, 594, "BMP\\2Col_focus_in.bmp");
    put(p, 218, 594, "BMP\\2Col_focus_out.bmp");
    put(p, 180, 616, "BMP\\tubro_close.bmp");
    put(p, 218, 616, "BMP\\ptz_on.bmp");
    put(p, 480, 572, "BMP\\key_zoom.bmp");
    put(p, 480, 594, "BMP\\key_select.bmp");
    put(p, 480, 616, "BMP\\key_lock.bmp");
    put(p, 520, 572, "BMP\\key_plus.bmp");
    put(p, 520, 594, "BMP\\key_minus.bmp");
    put(p, 580, 600, "BMP\\N_VGA_LEFT.bmp");
    put(p, 610, 577, "BMP\\N_VGA_UP_OVER.bmp");
    put(p, 610, 600, "BMP\\N_VGA_MENU.bmp");
    put(p, 610, 627, "BMP\\N_VGA_DOWN.bmp");
    put(p, 639, 600, "BMP\\N_VGA_RIGHT.bmp");
    put(p, 345, 643, "BMP\\N_VGA_PANELDOWN.bmp");
    // the rounded window region
    QImage shaped(img.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing it to transparent is what makes the corners
    // outside the clip path see-through, since img itself has no alpha.
    shaped.fill(Qt::transparent);
    QPainter sp(&shaped);
    sp.setRenderHint(QPainter::Antialiasing);
    QPainterPath region;
    region.addRoundedRect(QRectF(0, 0, 722, 680), 10, 10);
    sp.setClipPath(region);
    sp.drawImage(0, 0, img);
    return shaped;
}

} // namespace

// Works in two passes because the height of the sheet is known only after all entries are placed.
// The first pass paints each bitmap and fixes its position and the heading positions, the second
// draws them.
QImage contactSheet()
{
    constexpr int kWidth = 1560;
    constexpr int kMargin = 16;
    constexpr int kGap = 14;
    constexpr int kLabel = 26; // two caption lines under each picture
    const QColor background(0x14, 0x16, 0x19);
    QFont nameFont("Liberation Sans");
    nameFont.setPixelSize(10);
    QFont sizeFont = nameFont;
    sizeFont.setPixelSize(9);
    QFont groupFont("Liberation Sans");
    groupFont.setPixelSize(16);
    groupFont.setBold(true);
    // Metrics taken from an image device match the text later drawn on the sheet, which is an
    // image too, and do not depend on a screen's resolution.
    const QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics nameMetrics(nameFont, &device);

    // One laid-out bitmap. entry points into the manifest, so the manifest's elements have to stay
    // in place until the drawing loop has finished.
    struct Placed {
        const SkinBitmap* entry;
        QImage image;
        QPoint at;
        int cellWidth;
    };
    std::vector<Placed> placed;
    std::vector<std::pair<std::string, int>> headings;
    // Assembled windows first: how an operator sees the skin.
    const QImage login = loginPreview();
    const QImage mainWindow = mainPreview();
    headings.emplace_back("Assembled windows (panel keys in a sample arrangement)", kMargin);
    const int previewTop = kMargin + 26;
    // Entries begin below the taller preview: 42 + 680 + 14 = 736.
    int x = kMargin, y = previewTop + std::max(login.height(), mainWindow.height()) + kGap, rowHeight = 0;
    std::string group;
    for (const SkinBitmap& e : skinManifest()) {
        // A heading starts whenever the group name changes, so entries of a group must be adjacent
        // in the manifest or its heading appears again. Adding rowHeight first closes the last,
        // possibly incomplete row of the group before.
        if (e.group != group) {
            group = e.group;
            y += rowHeight + kGap * 2;
            headings.emplace_back(group, y);
            y += 26;
            x = kMargin;
            rowHeight = 0;
        }
        QString name = QString::fromStdString(e.path);
        name = name.mid(name.lastIndexOf('\\') + 1);
        // A cell is as wide as its picture or its name, with the name's share limited to 150. A
        // 32-pixel icon with a 90-pixel name takes 90 + 14 = 104; with a 200-pixel name it takes
        // 164.
        const int cell = std::max(e.width, std::min(nameMetrics.horizontalAdvance(name), 150)) + kGap;
        // A cell of 164 at x = 1390 would end at 1554, past 1544, and wraps. The second condition
        // keeps a picture wider than the sheet at the start of its row instead of leaving an empty
        // row above it.
        if (x + cell > kWidth - kMargin && x > kMargin) {
            x = kMargin;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        placed.push_back({&e, paintSkinBitmap(e), QPoint(x, y), cell});
        x += cell;
        // The tallest picture with its captions sets the row height, so a shorter neighbour cannot
        // pull the next row up into it.
        rowHeight = std::max(rowHeight, e.height + kLabel);
    }
    const int height = y + rowHeight + kMargin;

    QImage sheet(kWidth, height, QImage::Format_RGB32);
    sheet.fill(background);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(groupFont);
    p.setPen(QColor(0x8c, 0xd2, 0xf7));
    for (const auto& [title, top] : headings) {
        p.drawText(QPoint(kMargin, top + 17), QString::fromStdString(title));
        p.fillRect(QRect(kMargin, top + 22, kWidth - 2 * kMargin, 1), QColor(0x2f, 0x35, 0x3b));
    }
    p.drawImage(kMargin, previewTop, mainWindow);
    // The login window stands 40 pixels to the right of the main window, at x = 16 + 722 + 40 =
    // 778.
    p.drawImage(kMargin + mainWindow.width() + 40, previewTop, login);
    for (const Placed& pl : placed) {
        p.drawImage(pl.at, pl.image);
        QString name = QString::fromStdString(pl.entry->path);
        name = name.mid(name.lastIndexOf('\\') + 1);
        // Taking the gap off again keeps neighbouring captions apart; names that are too long lose
        // their middle, so the start and the extension stay readable.
        const int w = pl.cellWidth - kGap;
        p.setFont(nameFont);
        p.setPen(QColor(0xd8, 0xde, 0xe3));
        p.drawText(QRect(pl.at.x(), pl.at.y() + pl.entry->height + 2, w, 12), Qt::AlignLeft,
                   nameMetrics.elidedText(name, Qt::ElideMiddle, w));
        p.setFont(sizeFont);
        p.setPen(QColor(0x7d, 0x87, 0x90));
        p.drawText(QRect(pl.at.x(), pl.at.y() + pl.entry->height + 13, w, 11), Qt::AlignLeft,
                   QString("%1 x %2").arg(pl.entry->width).arg(pl.entry->height));
    }
    return sheet;
}

} // namespace skin
