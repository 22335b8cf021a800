/*
 * Builds the program's about dialog and keeps its changing text current. The constructor lays out
 * an icon, the product name, a tagline, three information labels, a web link, a mail link and an
 * OK button, then calls FormShow. FormShow runs again on every show, so the version, the
 * free-memory figure and the compile stamp are refreshed each time the dialog opens. Clicking a
 * link hands the fixed web address or mail address to a shell helper, and any failure is shown
 * with that helper's error text. AvailableMemory adds two fields from /proc/meminfo, and
 * DigitGroups formats the sum with thousands commas.
 */
#include "app/About.h"

#include "support/Prompt.h"
#include "support/Tshell.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrin {

namespace {

// Makes a label whose whole text is one link with the placeholder href "#". The text is
// HTML-escaped, so a character such as & or < is shown as itself rather than read as markup. Rich
// text is forced so the anchor is treated as a link. Activating it only emits linkActivated, which
// the connected slot handles.
QLabel *LinkLabel(QWidget *parent, const char *name, const QString &text) {
    auto *l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::RichText);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

} // namespace

TAboutDialog::TAboutDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About Veltrin"));

    Picture = new QLabel(this);
    Picture->setObjectName(QStringLiteral("Picture"));
    // The icon comes from the application's resources and is drawn at 64 by 64 pixels.
    Picture->setPixmap(QIcon(QStringLiteral(":/icons/connected.svg")).pixmap(64, 64));
    Picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // Each label is a child of the dialog and gets an object name, so it can later be found by
    // name.
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    ProductName = label("ProductName", QStringLiteral("Veltrin"));
    QFont big = ProductName->font();
    // The product name is drawn at 1.6 times the dialog's own font size, in bold. For example, a
    // 10 point font becomes 16 point.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    ProductName->setFont(big);
    // This label, AboutMemory and CompileDate start empty and get their text from FormShow.
    VersionLabel = label("VersionLabel", QString());
    auto *tagline = label("Comments", QStringLiteral("Answering machine, caller ID and phone book "
                                                     "for your voice modem"));
    tagline->setWordWrap(true);
    AboutMemory = label("AboutMemory", QString());
    CompileDate = label("CompileDate", QString());
    ConnectZorvane = LinkLabel(this, "ConnectZorvane", QString::fromLatin1(WebSite));
    MailToLabel = LinkLabel(this, "MailToLabel", QString::fromLatin1(SupportMail));
    // The slots ignore the href that linkActivated passes and always use the fixed WebSite and
    // SupportMail constants.
    connect(ConnectZorvane, &QLabel::linkActivated, this, &TAboutDialog::ConnectZorvaneClick);
    connect(MailToLabel, &QLabel::linkActivated, this, &TAboutDialog::MailToLabelClick);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    // setDefault lets the Enter key press OK, which closes the dialog with accept.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(ProductName);
    text->addWidget(VersionLabel);
    text->addWidget(tagline);
    text->addSpacing(8);
    text->addWidget(AboutMemory);
    text->addWidget(CompileDate);
    text->addSpacing(8);
    auto *links = new QGridLayout;
    links->addWidget(new QLabel(QStringLiteral("Web:"), this), 0, 0);
    links->addWidget(ConnectZorvane, 0, 1);
    links->addWidget(new QLabel(QStringLiteral("Mail:"), this), 1, 0);
    links->addWidget(MailToLabel, 1, 1);
    // Column 1 takes all the extra width, so the "Web:" and "Mail:" captions stay narrow.
    links->setColumnStretch(1, 1);
    text->addLayout(links);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(Picture, 0, Qt::AlignTop);
    top->addLayout(text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    // This stretch pushes the OK row to the bottom when the dialog is taller than its contents.
    layout->addStretch();
    layout->addLayout(buttons);
    resize(400, 250);
    // Filling the labels here means they already hold text before the dialog is first shown.
    FormShow();
}

// The labels are filled before the base class shows the dialog, so a dialog that is reused shows
// up-to-date memory.
void TAboutDialog::showEvent(QShowEvent *event) {
    FormShow();
    QDialog::showEvent(event);
}

void TAboutDialog::FormShow() {
    // The three version macros are joined with dots; for example, 2, 5 and 17 give "2.5.17".
    VersionLabel->setText(QStringLiteral("%1.%2.%3")
                              .arg(VELTRIN_VERSION_MAJOR)
                              .arg(VELTRIN_VERSION_MINOR)
                              .arg(VELTRIN_VERSION_BUILD));
    // Shows 0 when /proc/meminfo cannot be opened.
    AboutMemory->setText(
        QStringLiteral("Available Memory: %1").arg(DigitGroups(AvailableMemory())));
    // __DATE__ and __TIME__ give the moment this source file was compiled.
    CompileDate->setText(
        QStringLiteral("Compiled: %1 @ %2").arg(QLatin1String(__DATE__), QLatin1String(__TIME__)));
}

void TAboutDialog::ConnectZorvaneClick() {
    TShell shell;
    // The "\r" in the text breaks the message box text into two lines.
    if (!shell.OpenWebPage(QString::fromLatin1(WebSite)))
        Prompt().MessageBox(
            this, QStringLiteral("Can't run web browser\rReason: %1").arg(shell.ErrorText()),
            QStringLiteral(" "), MB_OK);
}

void TAboutDialog::MailToLabelClick() {
    TShell shell;
    if (!shell.SendMail(QString::fromLatin1(SupportMail), QStringLiteral("Bug Report")))
        Prompt().MessageBox(this,
                            QStringLiteral("Can't send mail\rReason: %1").arg(shell.ErrorText()),
                            QStringLiteral(" "), MB_OK);
}

// Inserts commas from the right end in steps of three. For 1234567 the string has 7 digits, so
// commas go in at position 4 and then position 1, giving "1,234,567". Numbers with three digits or
// fewer are returned unchanged.
QString TAboutDialog::DigitGroups(std::uint64_t n) {
    QString digits = QString::number(n);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

// Each line is split at its first colon, and only the MemAvailable and SwapFree lines are counted.
// A line with no colon or with a value that isn't a number is skipped. A value followed by "kB"
// (any case) is multiplied by 1024, and any other value is taken as bytes. For example,
// "MemAvailable: 2048 kB" adds 2097152. When neither key is present the result is 0.
std::uint64_t TAboutDialog::AvailableMemory(const QByteArray &meminfo) {
    std::uint64_t total = 0;
    for (const QByteArray &line : meminfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray key = line.left(colon).trimmed();
        if (key != "MemAvailable" && key != "SwapFree") continue;
        // simplified collapses runs of spaces, so the value is part 0 and the unit is part 1. A
        // missing unit reads as an empty string, so that value is counted as bytes.
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const std::uint64_t value = parts.value(0).toULongLong(&ok);
        if (!ok) continue;
        const bool kilobytes = parts.value(1).compare("kB", Qt::CaseInsensitive) == 0;
        total += kilobytes ? value * 1024 : value;
    }
    return total;
}

// Returns 0 when the file cannot be opened.
std::uint64_t TAboutDialog::AvailableMemory() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return AvailableMemory(f.readAll());
}

} // namespace veltrin
