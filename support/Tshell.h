#pragma once

// Opens documents, web pages and new mail messages with the desktop's own programs, and turns
// failures into the system's error texts.

#include <QString>

#include <functional>

class QUrl;
class QWidget;

namespace veltrin {

// The system's text for a shell failure code (2 = file not found, 31 = no associated program ...).
QString ShellErrorText(int code);

class TShell {
public:
    // A path, an executable program, or a URL with its scheme.
    bool OpenDocument(const QString &path);
    // Site text without scheme, opened as "http://%s".
    bool OpenWebPage(const QString &site);
    // A new message "mailto:%s?Subject=%s"; both parts are percent-encoded so that neither can
    // add header fields or change the address.
    bool SendMail(const QString &address, const QString &subject);

    QString ErrorText() const { return errorText_; }
    int ErrorCode() const { return errorCode_; }

    // Test seam: replaces the desktop opener (QDesktopServices::openUrl). nullptr restores it.
    using Opener = std::function<bool(const QUrl &)>;
    static void SetOpener(Opener opener);

private:
    bool OpenUrl(const QUrl &url);
    bool Fail(int code);

    QString errorText_;
    int errorCode_ = 0;
};

// Opens a document; on failure shows "Can't \"open\" %s\rReason: %s" under a one-blank caption.
bool OpenDocumentOrComplain(QWidget *parent, const QString &path);

} // namespace veltrin
