#pragma once

// One notification-area icon. It keeps its icon, tip and added flag itself, so it behaves the
// same whether or not the desktop has a notification area; the desktop icon exists only where
// there is one.

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace veltrin {

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxTipLength = 63;

    // The tip is taken only when one is given.
    TTrayIcon(QWidget *window, int id, int callbackMessage, const QIcon &icon,
              const QString &tip = QString());
    ~TTrayIcon() override; // Remove

    void Add();
    void Remove();
    void SetIcon(const QIcon &icon);
    void SetTip(const QString &tip);
    // The menu shown on a right click (not owned).
    void SetMenu(QMenu *menu);

    bool Added() const { return added_; }
    int Id() const { return id_; }
    int CallbackMessage() const { return callbackMessage_; }
    QIcon Icon() const { return icon_; }
    QString Tip() const { return tip_; }
    QWidget *Window() const { return window_; }
    // True when the desktop shows the icon (there is a notification area).
    bool Visible() const;

    // Whether this desktop has a notification area at all.
    static bool Available();

Q_SIGNALS:
    void DoubleClicked();
    // Sent just before the menu is shown, so that its captions can be brought up to date.
    void MenuRequested();

private:
    QWidget *window_;
    int id_;
    int callbackMessage_;
    QIcon icon_;
    QString tip_;
    bool added_ = false;
    QMenu *menu_ = nullptr;
    QSystemTrayIcon *shell_ = nullptr;
};

} // namespace veltrin
