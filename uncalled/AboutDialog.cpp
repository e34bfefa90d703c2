/*
 * Builds the about box from the application's window icon, a version text and an OK button, and
 * offers free functions that put a small icon or a skin bitmap on a button and report 1 or 0. The
 * version is read from the device state once, while the box is built, so a later change does not
 * show.
 */
#include "uncalled/AboutDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/SkinImage.h"
#include "core/DeviceState.h"

namespace viewer {

QString AboutVersionText(const core::DeviceState& device)
{
    const std::string version = device.str_ProgramVersion.get();
    return QStringLiteral("Version ") + QString::fromStdString(version);
}

CAboutDialog::CAboutDialog(const core::DeviceState& device, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    m_icon = new QLabel(this);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        m_icon->setPixmap(icon.pixmap(32, 32));
    m_version = new QLabel(AboutVersionText(device), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(m_icon);
    row->addWidget(m_version, 1);
    row->addWidget(m_ok);
    // addLayout hands row over to this outer layout, which belongs to the dialog, so neither needs
    // a delete.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
}

int SetButtonIcon16(QAbstractButton* button, const QString& iconPath)
{
    if (button == nullptr)
        return 0;
    const QIcon icon(iconPath);
    const QPixmap pixmap = icon.pixmap(16, 16);
    // QIcon loads its file on demand, so a bad path shows up here as a null pixmap, before the
    // button is touched.
    if (pixmap.isNull())
        return 0;
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(16, 16));
    return 1;
}

int SetButtonBitmapFromFile(QAbstractButton* button, const std::string& file)
{
    if (button == nullptr)
        return 0;
    const QImage image = controls::loadSkinImage(file);
    if (image.isNull())
        return 0;
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(image.size());
    return 1;
}

int DialogHelperNone() { return 0; }

} // namespace viewer
