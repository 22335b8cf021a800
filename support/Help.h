#pragma once

// The help window: HTML pages compiled into the program, one anchor per named topic.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace veltrin {

class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(QWidget *parent = nullptr);

    // Shows the page holding the topic's anchor, scrolled to it; "Contents" when unknown.
    // False when no page holds the topic.
    bool ShowTopic(const QString &topic);
    QString CurrentTopic() const { return topic_; }
    QTextBrowser *Browser() const { return browser_; }

    // The page and anchor of a topic, or an empty URL.
    static QUrl TopicUrl(const QString &topic);
    // Every named topic of the help pages.
    static QStringList Topics();

private:
    QTextBrowser *browser_;
    QString topic_;
};

// Opens the help window of the program (one for the whole run) at the topic.
THelpForm *ShowHelp(const QString &topic, QWidget *owner = nullptr);

} // namespace veltrin
