// What the Qt backend's tests share: the offscreen platform set before Qt starts, one backend
// for the whole program, clicks on a dialog's buttons, and screenshots of a window with a
// drawn title bar when $QLPOS_SCREENSHOT_DIR asks for them (scripts/screenshots.sh).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/qt/qt_backend.h"

namespace qlpos::test {

// Before anything of Qt starts.
inline const bool kOffscreen = (setenv("QT_QPA_PLATFORM", "offscreen", 1), true);

inline CQtDialogBackend& Backend() {
    static CQtDialogBackend* backend = new CQtDialogBackend();
    return *backend;
}

// Saves the window as name.png when screenshots are asked for. The offscreen platform has no
// window manager, so the picture gets a plain frame with the window's title bar (its icon,
// caption and close box) drawn around the window's contents.
inline void Screenshot(QWidget* window, const std::string& name) {
    const char* folder = std::getenv("QLPOS_SCREENSHOT_DIR");
    if (!folder || !*folder || !window)
        return;
    std::filesystem::create_directories(folder);
    const std::string path = (std::filesystem::path(folder) / (name + ".png")).string();
    const QPixmap contents = window->grab();
    constexpr int kBar = 28;
    QPixmap framed(contents.width() + 2, contents.height() + kBar + 1);
    framed.fill(QColor(0x1F, 0x3A, 0x5F));
    QPainter painter(&framed);
    QLinearGradient title(0, 0, framed.width(), 0);
    title.setColorAt(0, QColor(0x1F, 0x3A, 0x5F));
    title.setColorAt(1, QColor(0x3F, 0x6E, 0x9F));
    painter.fillRect(QRect(1, 1, framed.width() - 2, kBar - 1), title);
    const QIcon icon = window->windowIcon();
    int textLeft = 8;
    if (!icon.isNull()) {
        painter.drawPixmap(6, 5, icon.pixmap(18, 18));
        textLeft = 30;
    }
    QFont font = window->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(textLeft, 1, framed.width() - textLeft - 34, kBar - 1),
                     Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    const QRect close(framed.width() - 30, 5, 24, kBar - 10);
    painter.fillRect(close, QColor(0xC4, 0x2B, 0x1C));
    painter.drawText(close, Qt::AlignCenter, u"X"_qs);
    painter.drawPixmap(1, kBar, contents);
    painter.end();
    EXPECT_TRUE(framed.save(QString::fromStdString(path))) << path;
}

// Clicks the button id of dialog, or of the page shown inside it.
inline void Click(CDialog& dialog, int id) {
    CDialog* owner = Backend().Control(dialog, id) ? &dialog : dialog.ActiveChild();
    ASSERT_TRUE(owner);
    auto* button = qobject_cast<QAbstractButton*>(Backend().Control(*owner, id));
    ASSERT_TRUE(button) << id;
    button->click();
}

}  // namespace qlpos::test
