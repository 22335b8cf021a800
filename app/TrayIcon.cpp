/*
 * Wraps one QSystemTrayIcon and keeps the icon, tip, menu and added flag in this object. Add
 * creates the desktop icon only where a tray exists, and Remove deletes it. The setters store
 * their values and pass them on only when the desktop icon exists. A double click is reported as
 * DoubleClicked, and the menu's aboutToShow is reported as MenuRequested.
 */
#include "app/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace veltrin {

TTrayIcon::TTrayIcon(QWidget *window, int id, int callbackMessage, const QIcon &icon,
                     const QString &tip)
    : window_(window), id_(id), callbackMessage_(callbackMessage), icon_(icon) {
    // A null tip keeps tip_ empty; a longer tip is cut to its first 63 characters.
    if (!tip.isNull()) tip_ = tip.left(MaxTipLength);
}

TTrayIcon::~TTrayIcon() { Remove(); }

bool TTrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool TTrayIcon::Visible() const { return shell_ && shell_->isVisible(); }

void TTrayIcon::Add() {
    if (added_) return;
    // Marked as added even without a tray, so Added() is true and the setters still store their
    // values.
    added_ = true;
    if (!Available()) return;
    shell_ = new QSystemTrayIcon(icon_, this);
    shell_->setToolTip(tip_);
    if (menu_) shell_->setContextMenu(menu_);
    connect(shell_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) Q_EMIT DoubleClicked();
    });
    shell_->show();
}

void TTrayIcon::Remove() {
    if (!added_) return;
    added_ = false;
    if (shell_) {
        shell_->hide();
        delete shell_;
        shell_ = nullptr;
    }
}

void TTrayIcon::SetIcon(const QIcon &icon) {
    // Ignored before Add, and when the new icon has the same cache key as the stored one.
    if (!added_ || icon.cacheKey() == icon_.cacheKey()) return;
    icon_ = icon;
    if (shell_) shell_->setIcon(icon_);
}

void TTrayIcon::SetTip(const QString &tip) {
    if (!added_) return;
    tip_ = tip.left(MaxTipLength);
    if (shell_) shell_->setToolTip(tip_);
}

void TTrayIcon::SetMenu(QMenu *menu) {
    // Cuts the old menu's connection, so it no longer sends MenuRequested.
    if (menu_) disconnect(menu_, nullptr, this, nullptr);
    menu_ = menu;
    if (menu_) connect(menu_, &QMenu::aboutToShow, this, &TTrayIcon::MenuRequested);
    if (shell_) shell_->setContextMenu(menu_);
}

} // namespace veltrin
