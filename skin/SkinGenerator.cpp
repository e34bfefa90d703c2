#include "skin/SkinGenerator.h"

#include "skin/SkinFiles.h"
#include "skin/SkinManifest.h"
#include "skin/SkinPainter.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace skin {

namespace {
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
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        if (writeFile(path, encodeBmp24(paintSkinBitmap(e))))
            ++result.written;
        else
            result.errors.push_back("cannot write " + path);
    }
    constexpr WaveFormat kAlarmFormat{16000, 1};
    const std::string wav = joinFolder(folder, "alarm.wav");
    if (writeFile(wav, encodeWave(alarmTone(kAlarmFormat.sampleRate), kAlarmFormat)))
        ++result.written;
    else
        result.errors.push_back("cannot write " + wav);
    return result;
}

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
    const QFontMetrics nameMetrics(nameFont);

    struct Placed {
        const SkinBitmap* entry;
        QImage image;
        QPoint at;
        int cellWidth;
    };
    std::vector<Placed> placed;
    std::vector<std::pair<std::string, int>> headings;
    int x = kMargin, y = kMargin, rowHeight = 0;
    std::string group;
    for (const SkinBitmap& e : skinManifest()) {
        if (e.group != group) {
            group = e.group;
            y += rowHeight + (placed.empty() ? 0 : kGap * 2);
            headings.emplace_back(group, y);
            y += 26;
            x = kMargin;
            rowHeight = 0;
        }
        QString name = QString::fromStdString(e.path);
        name = name.mid(name.lastIndexOf('\\') + 1);
        const int cell = std::max(e.width, std::min(nameMetrics.horizontalAdvance(name), 150)) + kGap;
        if (x + cell > kWidth - kMargin && x > kMargin) {
            x = kMargin;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        placed.push_back({&e, paintSkinBitmap(e), QPoint(x, y), cell});
        x += cell;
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
    for (const Placed& pl : placed) {
        p.drawImage(pl.at, pl.image);
        QString name = QString::fromStdString(pl.entry->path);
        name = name.mid(name.lastIndexOf('\\') + 1);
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
