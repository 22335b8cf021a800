/*
 * Opens paths, web sites and mail addresses with the desktop's handlers through QDesktopServices,
 * or through an opener installed with SetOpener; executable files are started directly as detached
 * processes. Each failed call stores a shell failure code and its text in the TShell object, and
 * ErrorText and ErrorCode report them. A successful call leaves any earlier failure in place.
 * OpenDocumentOrComplain wraps OpenDocument and shows the failure text in a message box.
 */
#include "support/Tshell.h"

#include "support/Prompt.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace veltrin {

namespace {

TShell::Opener &CurrentOpener() {
    // A function-local static, created on first use and shared by SetOpener and OpenUrl. An empty
    // function means the desktop default is used.
    static TShell::Opener opener;
    return opener;
}

// Failure codes of the shell.
enum : int {
    // These are the codes the functions below report. ShellErrorText has a case for each; any code
    // it does not list reads "Unknown".
    seOutOfMemory = 0,
    seFileNotFound = 2,
    sePathNotFound = 3,
    seBadFormat = 11,
    seNoAssociation = 31,
};

} // namespace

QString ShellErrorText(int code) {
    switch (code) {
    case 0: return QStringLiteral("The system is out of memory or resources.");
    case 2: return QStringLiteral("The file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 11:
        return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred.");
    case 27: return QStringLiteral("The filename association is incomplete or invalid.");
    case 28:
        return QStringLiteral(
            "The DDE transaction could not be completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The DDE transaction could not be completed because other DDE "
                              "transactions were being processed.");
    case 31:
        return QStringLiteral(
            "There is no application associated with the given filename extension.");
    default: return QStringLiteral("Unknown");
    }
}

void TShell::SetOpener(Opener opener) { CurrentOpener() = std::move(opener); }

bool TShell::Fail(int code) {
    errorCode_ = code;
    errorText_ = ShellErrorText(code);
    return false;
}

bool TShell::OpenUrl(const QUrl &url) {
    if (!url.isValid()) return Fail(seFileNotFound);
    const bool opened = CurrentOpener() ? CurrentOpener()(url) : QDesktopServices::openUrl(url);
    // Every refusal by the opener, whatever its cause, is reported as "no associated program".
    if (!opened) return Fail(seNoAssociation);
    return true;
}

bool TShell::OpenDocument(const QString &path) {
    if (path.trimmed().isEmpty()) return Fail(seFileNotFound);
    // A URL with a scheme of its own (a drive letter or a bare name is not one).
    const QUrl asUrl(path, QUrl::StrictMode);
    // Requiring more than one character of scheme keeps "C:/doc.txt" from reading as a URL with
    // scheme "C". An existing file of the same name wins over the URL reading. Example:
    // "mailto:a@b" goes to OpenUrl, while "C:/doc.txt" falls through to the file checks.
    if (asUrl.isValid() && asUrl.scheme().size() > 1 && !QFileInfo::exists(path))
        return OpenUrl(asUrl);

    const QFileInfo info(path);
    if (!info.exists()) {
        // A missing parent folder is reported as a path error; a missing file in an existing
        // folder is reported as file-not-found.
        if (!info.absoluteDir().exists()) return Fail(sePathNotFound);
        return Fail(seFileNotFound);
    }
    // Executable files are started rather than opened, with no arguments and their own folder as
    // working directory. Folders and other files go to the desktop handler below as file URLs.
    if (info.isFile() && info.isExecutable()) {
        // Started directly, never through a shell, so its name cannot smuggle in commands.
        if (!QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
            return Fail(seBadFormat);
        return true;
    }
    return OpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool TShell::OpenWebPage(const QString &site) {
    const QUrl url(QStringLiteral("http://%1").arg(site.trimmed()), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return Fail(seFileNotFound);
    return OpenUrl(url);
}

bool TShell::SendMail(const QString &address, const QString &subject) {
    // "@" is left unencoded so the address keeps its form, while characters such as "?" and "&"
    // are escaped. The subject is escaped completely.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address.trimmed(), "@") +
                               "?Subject=" + QUrl::toPercentEncoding(subject);
    return OpenUrl(QUrl::fromEncoded(encoded, QUrl::StrictMode));
}

bool OpenDocumentOrComplain(QWidget *parent, const QString &path) {
    TShell shell;
    if (shell.OpenDocument(path)) return true;
    // The caption is a single blank, and \r separates the path line from the reason.
    Prompt().MessageBox(
        parent, QStringLiteral("Can't \"open\" %1\rReason: %2").arg(path, shell.ErrorText()),
        QStringLiteral(" "), MB_OK);
    return false;
}

} // namespace veltrin
