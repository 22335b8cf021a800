/*
 * Shows caller text on a white, borderless, always-on-top window that covers its screen. SetText
 * stores the text, and showEvent splits it at the first carriage return into two large labels.
 * ShowFor sets CloseTime and then does one of two things: it shows the window, or, if the window
 * is already visible, it only refreshes the countdown and raises it. A one-second timer rewrites
 * the close button with the seconds left and clicks it once CloseTime is reached. done stops the
 * timer. FlashCallerTest runs a separate stack instance through Prompt().Exec.
 */
#include "history/Flashcaller.h"

#include "platform/base/Clock.h"
#include "support/Prompt.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace veltrin {

namespace {

QFont CallerFont(const QFont &base) {
    QFont font(base);
    // Condensed families are tried in order, with the label's own family last as the fallback.
    font.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("DejaVu Sans Condensed"), font.family()});
    font.setPixelSize(96);
    font.setBold(true);
    return font;
}

QLabel *CallerLabel(const char *name, Qt::Alignment alignment, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(CallerFont(label->font()));
    label->setAlignment(alignment);
    label->setWordWrap(true);
    // The transparent background lets the dialog's white palette show through.
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    return label;
}

} // namespace

TShowCallerIDForm::TShowCallerIDForm(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ShowCallerIDForm"));
    setWindowTitle(QStringLiteral("Caller"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    Label1 = CallerLabel("Label1", Qt::AlignTop | Qt::AlignHCenter, this);
    Label2 = CallerLabel("Label2", Qt::AlignTop | Qt::AlignHCenter, this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setMinimumSize(120, 36);
    // The button gets a real size here because PlaceControls reads its height before any layout
    // runs.
    CloseButton->resize(CloseButton->sizeHint().expandedTo(QSize(120, 36)));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Timer1, &QTimer::timeout, this, &TShowCallerIDForm::Timer1Timer);
}

void TShowCallerIDForm::SetText(const QString &text) { text_ = text.left(MaxTextLength); }

void TShowCallerIDForm::ShowFor(int seconds) {
    // CloseTime is set before the visibility check, so both branches count down to the new time.
    CloseTime = Now() + seconds;
    if (isVisible()) {
        // A visible window keeps its labels; this tick only puts the new remaining seconds on the
        // button.
        Timer1Timer();
        raise();
        return;
    }
    show();
    raise();
    activateWindow();
}

void TShowCallerIDForm::showEvent(QShowEvent *event) {
    // The window takes the geometry of its own screen, or of the primary screen when it has none.
    if (const QScreen *s = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
    // Example: "Ann\r\n555" puts "Ann" in Label1; the \n (code 10, which is 32 or less) is
    // skipped, so Label2 gets "555".
    const int cr = text_.indexOf(QLatin1Char('\r'));
    if (cr >= 0) {
        Label1->setText(text_.left(cr));
        int start = cr + 1;
        while (start < text_.size() && text_.at(start).unicode() <= 32)
            ++start;
        Label2->setText(text_.mid(start));
    } else {
        Label2->clear();
    }
    CloseButton->setText(QStringLiteral("Close"));
    PlaceControls();
    Timer1->start(1000);
    // The immediate tick replaces "Close" with the count. If CloseTime has already passed (for
    // example 0), it clicks Close at once.
    Timer1Timer();
    QDialog::showEvent(event);
}

void TShowCallerIDForm::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

void TShowCallerIDForm::PlaceControls() {
    const int w = width(), h = height(), bh = CloseButton->height();
    // Example: h=1080 and bh=36 put the button's top at 972. Label1 gets rows 0 to 540, and Label2
    // gets 540 with a height of 1080-108-540=432. std::max keeps that height from going negative
    // on short windows.
    CloseButton->move(w / 2 - CloseButton->width() / 2, h - 3 * bh);
    Label1->setGeometry(0, 0, w, h / 2);
    // The number fills the rest, above the close button.
    Label2->setGeometry(0, h / 2, w, std::max(0, h - 3 * bh - h / 2));
}

void TShowCallerIDForm::Timer1Timer() {
    const qint64 now = Now();
    if (now < CloseTime) {
        // Example: CloseTime 100 and now 93 give "Close 7".
        CloseButton->setText(QStringLiteral("Close %1").arg(CloseTime - now));
        return;
    }
    Timer1->stop();
    // The click runs through clicked and accept into done, which stops the timer again.
    CloseButton->click();
}

void TShowCallerIDForm::done(int result) {
    // Stopping here covers every way the dialog closes, so no tick runs on a hidden form.
    Timer1->stop();
    QDialog::done(result);
}

void FlashCallerTest(const QString &text, int seconds, QWidget *parent) {
    TShowCallerIDForm form(parent);
    form.SetText(text);
    // CloseTime is set directly instead of through ShowFor, and the showing is left to
    // Prompt().Exec; showEvent then starts the countdown. The form is destroyed when this returns.
    form.CloseTime = Now() + seconds;
    Prompt().Exec(form);
}

} // namespace veltrin
