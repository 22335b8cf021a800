/*
 * Builds a topic index by scanning every HTML page in the ":/help" resource folder for named
 * anchors, and drives one help window that loads the page holding a topic and scrolls to its
 * anchor. TopicUrl and Topics only read that index. ShowTopic falls back to the "Contents" topic
 * when a topic is unknown. ShowHelp reuses the window while it exists and builds a new one only
 * after it has gone.
 */
#include "support/Help.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

void VeltrinInitResources();

namespace veltrin {

namespace {

const QString HelpRoot = QStringLiteral(":/help");

// Topic name -> page URL with fragment, read once from the pages' anchors.
const QHash<QString, QUrl> &TopicIndex() {
    // The lambda runs once, on first use, as a function-local static, so resources added to
    // ":/help" afterwards never reach the index.
    static const QHash<QString, QUrl> index = [] {
        VeltrinInitResources();
        QHash<QString, QUrl> topics;
        const QRegularExpression anchor(QStringLiteral("<a\\s+name=\"([^\"]+)\""),
                                        QRegularExpression::CaseInsensitiveOption);
        const QStringList pages = QDir(HelpRoot).entryList({QStringLiteral("*.html")}, QDir::Files);
        for (const QString &page : pages) {
            QFile f(HelpRoot + QLatin1Char('/') + page);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString html = QString::fromUtf8(f.readAll());
            for (auto it = anchor.globalMatch(html); it.hasNext();) {
                const QString name = it.next().captured(1);
                QUrl url(QStringLiteral("qrc:/help/") + page);
                url.setFragment(name);
                // insert replaces an existing key, so an anchor name found on two pages points at
                // the later page in the directory listing.
                topics.insert(name, url);
            }
        }
        return topics;
    }();
    return index;
}

} // namespace

// An unknown topic gives a default-constructed, empty QUrl, which ShowTopic treats as not found.
QUrl THelpForm::TopicUrl(const QString &topic) { return TopicIndex().value(topic); }

QStringList THelpForm::Topics() {
    QStringList names = TopicIndex().keys();
    // keys() comes back in hash order; sorting makes the list alphabetical and stable between
    // runs.
    names.sort();
    return names;
}

THelpForm::THelpForm(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Veltrin Help"));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(560, 520);
}

bool THelpForm::ShowTopic(const QString &topic) {
    QUrl url = TopicUrl(topic);
    const bool found = url.isValid() && !url.isEmpty();
    if (!found) url = TopicUrl(QStringLiteral("Contents"));
    // topic_ records the topic actually shown, so CurrentTopic reads "Contents" after a fallback.
    topic_ = found ? topic : QStringLiteral("Contents");
    browser_->setSource(url);
    // A URL without an anchor leaves the page at its top.
    if (!url.fragment().isEmpty()) browser_->scrollToAnchor(url.fragment());
    return found;
}

THelpForm *ShowHelp(const QString &topic, QWidget *owner) {
    // The QPointer turns null when the window is closed (WA_DeleteOnClose) or its owner deletes
    // it; while it lives, a later call's owner argument is ignored.
    static QPointer<THelpForm> form;
    if (!form) {
        form = new THelpForm(owner);
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    form->ShowTopic(topic);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

} // namespace veltrin
